#pragma once

#include "platform/SecretBox.h"
#include "settings/ServiceConfig.h"

#include <filesystem>
#include <string>
#include <vector>

// The secrets of config/services.ini, which the program keeps sealed with the user's key: the QQ
// bot's access token. The user writes a token in the clear into [qqbot] access_token; the program
// takes it, seals it into access_token_sealed and empties access_token in the file, so the token
// stays in the clear only until the next start.
namespace ServiceSecrets {

// Leaves services.qqBotAccessToken holding the token in the clear (empty when there is none or it
// cannot be opened) and file with no token in the clear wherever it can be sealed. Each thing done
// or gone wrong adds a line to notes, never the token itself.
void settle(ServiceConfig& services, const std::filesystem::path& file, SecretBox& box,
            std::vector<std::string>& notes);

} // namespace ServiceSecrets

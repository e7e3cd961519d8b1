#pragma once

#include <optional>
#include <string>

// A folder only the current user can enter, for lock files and local sockets.
namespace PrivateFolder {

// $XDG_RUNTIME_DIR/xuediao, or /tmp/xuediao-<uid> without a runtime folder.
std::string defaultPath();
// Creates path (mode 0700) when missing; nullopt unless it then is a real folder (not a link)
// owned by this user that nobody else may enter.
std::optional<std::string> ensure(const std::string& path);

} // namespace PrivateFolder

#pragma once

#include "helpers/login/LoginStart.h"
#include "helpers/login/LoginText.h"

#include <string>

namespace FormScript {

// A script that fills the fields named by fields and presses the button once per page; its
// result is true once it found the account field, the password field and the button. The values
// travel as a JSON literal, so no character of theirs can change what the script does.
std::string fill(const FormFields& fields, const LoginText::Credentials& credentials);

} // namespace FormScript

#pragma once

#include <string_view>

namespace PosixIo {

// Writes all of bytes to the open file descriptor, going on after a short or interrupted write;
// false on an error (the file then holds an unknown part of them).
bool writeAll(int fd, std::string_view bytes);

} // namespace PosixIo

#pragma once

#include <optional>
#include <string>

// A folder only the current user can enter, for lock files and local sockets.
namespace PrivateFolder {

// $XDG_RUNTIME_DIR/xuediao, or /tmp/xuediao-<uid> without a runtime folder.
std::string defaultPath();
// "" when path is a real folder (not a link) owned by this user with mode 0700; otherwise what
// is wrong with it, for a log line. Nothing is created or changed.
std::string problem(const std::string& path);
// Creates path (mode 0700) when missing; nullopt unless it then passes problem().
std::optional<std::string> ensure(const std::string& path);

} // namespace PrivateFolder

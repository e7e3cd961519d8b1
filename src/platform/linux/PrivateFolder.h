#pragma once

#include <optional>
#include <string>

// A folder only the current user can enter, for lock files and local sockets.
namespace PrivateFolder {

// $XDG_RUNTIME_DIR/xuediao, or /tmp/xuediao-<uid> without a runtime folder.
std::string defaultPath();
// The mailbox folder of one program folder, inside defaultPath(): two program folders (two
// accounts) run side by side without taking each other's helper answers. The same folder reached
// through a link gives the same path.
std::string forProgramFolder(const std::string& programFolder);
// The environment variable that hands the program's mailbox folder to the helpers it starts.
inline constexpr const char* kMailboxFolderVariable = "XUEDIAO_MAILBOX_DIR";
// The mailbox folder a transport without one of its own uses: the variable's value when it is
// an absolute path, else defaultPath().
std::string mailboxPath();
// "" when path is a real folder (not a link) owned by this user with mode 0700; otherwise what
// is wrong with it, for a log line. Nothing is created or changed.
std::string problem(const std::string& path);
// Creates path (mode 0700) when missing, and its parent the same way when that is missing too;
// nullopt unless it then passes problem().
std::optional<std::string> ensure(const std::string& path);

} // namespace PrivateFolder

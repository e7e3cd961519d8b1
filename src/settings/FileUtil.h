#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace FileUtil {

// The whole file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Replaces the file whole: writes a temporary file in the same folder, flushes it to disk and
// renames it over the old one, so a crash or a full disk leaves the old or the new file, never a
// torn one. Creates missing parent folders. False when anything failed (the old file is kept).
bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// As writeFileAtomic, for a file only its owner may read or write (a session cookie): no copy of
// it, not even the temporary one, is ever open to other users.
bool writeSecretFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Whether a file name is one of the temporary files the writes above use ("<name>.tmp<pid>-<n>").
// A crash between creating one and renaming it leaves it behind.
bool isTemporaryName(std::string_view fileName);
// Deletes the temporary files left in folder (not in its sub-folders). Only while no write is
// under way, as at start-up. Returns how many were deleted.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder);

} // namespace FileUtil

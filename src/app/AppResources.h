#pragma once

#include <QString>

#include <filesystem>

// The application's pictures and tutorial files are read through the "app:" prefix and the
// poster background through "poster:" (QDir search paths): from an installed program's data
// folder when it has one, else from the copy built into the program.
//
// Registers the built-in copies. The library is static, so its resources are linked in only
// through a call like this one; calling it again does nothing.
void initAppResources();
// Puts dataDir/app and dataDir/poster before the built-in copies.
void useDataFolder(const std::filesystem::path& dataDir);
// The file a prefixed name ("app:header/logo.png") is read from; empty when there is none.
QString resolvedResource(const QString& name);

#pragma once

#include "settings/AppPaths.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A file the program carries and writes out at every start (the tutorial page and its pictures).
struct EmbeddedFile {
    std::string relativePath; // "html/name.html"
    std::string bytes;
};

// The program folder's housekeeping at start-up and for the start-up window's "清除缓存".
// Failures to create, write or delete are not reported: the features that need a file meet its
// absence later.
class ProgramFolder {
public:
    explicit ProgramFolder(const AppPaths& paths);

    // Running from inside an archive tool's temporary folder: a path containing "/temp", in any
    // letter case.
    static bool isTemporary(const std::filesystem::path& root);

    // Creates the missing folders, deletes the temporary files a crash left in them, writes the
    // embedded files (replacing old ones) and empties the pool's memory folder cache/cf, so the
    // memory lasts one session.
    void prepare(const std::vector<EmbeddedFile>& files) const;
    // Deletes the poster pictures of earlier runs, "*主图_*.jpg", left in the program folder itself
    // or in the picture cache, where posters are saved.
    void deleteOldPosters() const;
    // Deletes every file under CQPro/data, CQair/data and cache (folders stay), reporting
    // "删除：" + folder + file name for each, then the pool file.
    void cleanCache(const std::function<void(const std::string&)>& status) const;

private:
    const AppPaths& m_paths;
};

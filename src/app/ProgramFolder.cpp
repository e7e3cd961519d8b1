#include "app/ProgramFolder.h"

#include "compose/images/ImageTools.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <array>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Deletes every regular file below folder, keeping the folders; report gets each file.
void deleteFilesBelow(const fs::path& folder, const std::function<void(const fs::path&)>& report)
{
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) || it->is_symlink(error)) {
            files.push_back(it->path());
        }
    }
    for (const fs::path& file : files) {
        if (fs::remove(file, error) && report) {
            report(file);
        }
    }
}

std::string toUtf8(const fs::path& path)
{
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

} // namespace

ProgramFolder::ProgramFolder(const AppPaths& paths) : m_paths(paths) {}

bool ProgramFolder::isTemporary(const fs::path& root)
{
    return TextUtil::findIgnoreCase(toUtf8(root), "/temp") != std::string::npos;
}

void ProgramFolder::prepare(const std::vector<EmbeddedFile>& files) const
{
    m_paths.createLayout();
    // A crash in the middle of a write leaves its temporary file; nothing writes yet, so every
    // one found is such a leftover.
    FileUtil::removeLeftoverTemporaries(m_paths.root());
    for (const std::string_view folder : AppPaths::layout()) {
        FileUtil::removeLeftoverTemporaries(m_paths.path(folder));
    }
    for (const EmbeddedFile& file : files) {
        FileUtil::writeFileAtomic(m_paths.path(file.relativePath), file.bytes);
    }
    deleteFilesBelow(m_paths.cacheMemory(), {});
}

void ProgramFolder::deleteOldPosters() const
{
    ImageTools::cleanOldPosters(m_paths.root(), m_paths.cacheImages());
}

void ProgramFolder::cleanCache(const std::function<void(const std::string&)>& status) const
{
    const std::array<std::string_view, 3> folders = {"CQPro/data", "CQair/data", "cache"};
    for (std::string_view folder : folders) {
        deleteFilesBelow(m_paths.path(folder), [&](const fs::path& file) {
            const fs::path relative = file.lexically_relative(m_paths.root());
            status("删除：" + toUtf8(relative.parent_path()) + "/" + toUtf8(file.filename()));
        });
    }
    std::error_code error;
    fs::remove(m_paths.pool(), error);
}

#include "affiliate/LinkCache.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kResolutionPrefix = "url_";
constexpr std::string_view kLandingPrefix = "ID_";
constexpr std::string_view kSuffix = ".qz";

std::optional<std::string> readText(const std::filesystem::path& file)
{
    std::optional<std::string> bytes = FileUtil::readFile(file);
    if (!bytes) {
        return std::nullopt;
    }
    return TextUtil::gbkToUtf8(*bytes);
}

} // namespace

LinkCache::LinkCache(std::filesystem::path resolutionFolder, std::filesystem::path landingFolder)
    : m_resolutionFolder(std::move(resolutionFolder)), m_landingFolder(std::move(landingFolder))
{
}

std::string LinkCache::resolutionFileName(std::string_view link)
{
    const std::string key = TextUtil::lettersOnly(link) + TextUtil::digitsOnly(link);
    const std::size_t fixed = kResolutionPrefix.size() + kSuffix.size();
    if (fixed + key.size() <= LinkCache::kMaxNameBytes) {
        return std::string(kResolutionPrefix) + key + std::string(kSuffix);
    }
    // "_" never occurs in a key, so a shortened name cannot meet a whole one.
    const std::string hash = TextUtil::md5Hex(key);
    std::string name(kResolutionPrefix);
    name.append(key, 0, LinkCache::kMaxNameBytes - fixed - hash.size() - 1);
    name.append(1, '_').append(hash).append(kSuffix);
    return name;
}

std::string LinkCache::landingFileName(std::string_view link)
{
    // Links alike in their tail are other pages: only the whole link names the file.
    return std::string(kLandingPrefix) + TextUtil::md5Hex(link) + std::string(kSuffix);
}

std::optional<std::string> LinkCache::resolved(std::string_view link) const
{
    std::optional<std::string> url = readText(m_resolutionFolder / resolutionFileName(link));
    if (!url || url->empty()) {
        return std::nullopt;
    }
    return url;
}

bool LinkCache::storeResolved(std::string_view link, std::string_view url) const
{
    return FileUtil::writeFileAtomic(m_resolutionFolder / resolutionFileName(link), TextUtil::utf8ToGbk(url));
}

std::optional<std::string> LinkCache::landingPage(std::string_view link) const
{
    return readText(m_landingFolder / landingFileName(link));
}

bool LinkCache::storeLandingPage(std::string_view link, std::string_view body) const
{
    return FileUtil::writeFileAtomic(m_landingFolder / landingFileName(link), TextUtil::utf8ToGbk(body));
}

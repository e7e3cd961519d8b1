#include "affiliate/ConversionCache.h"

#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <fstream>

namespace {

// Room for the temporary name of a write within the 255 bytes a file name may take.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::string_view kSuffix = ".qz";

std::string fileName(std::string_view key)
{
    std::string name = AppPaths::safeFileName(key);
    if (name.size() + kSuffix.size() > kMaxNameBytes) {
        // A long key keeps its start and is told apart by the digest of the whole key.
        const std::string digest = TextUtil::md5Hex(key);
        name = name.substr(0, kMaxNameBytes - kSuffix.size() - digest.size() - 1) + "_" + digest;
    }
    return name + std::string(kSuffix);
}

std::optional<std::string> readText(const std::filesystem::path& path)
{
    std::optional<std::string> bytes = FileUtil::readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return TextUtil::gbkToUtf8(*bytes);
}

} // namespace

ConversionCache::ConversionCache(const AppPaths& paths) : m_paths(paths) {}

std::filesystem::path ConversionCache::file(std::string_view folder, std::string_view name) const
{
    return m_paths.path(folder) / fileName(name);
}

std::filesystem::path ConversionCache::itemFile(std::string_view itemId) const
{
    return file("cache/item", itemId);
}

std::filesystem::path ConversionCache::couponFile(std::string_view itemId, std::string_view activityId) const
{
    return file("cache/quan", std::string(itemId) + "_" + std::string(activityId));
}

std::optional<std::string> ConversionCache::item(std::string_view itemId) const
{
    return readText(itemFile(itemId));
}

void ConversionCache::storeItem(std::string_view itemId, std::string_view text) const
{
    FileUtil::writeFileAtomic(itemFile(itemId), TextUtil::utf8ToGbk(text));
}

std::optional<std::string> ConversionCache::coupon(std::string_view itemId, std::string_view activityId) const
{
    return readText(couponFile(itemId, activityId));
}

void ConversionCache::storeCoupon(std::string_view itemId, std::string_view activityId,
                                  std::string_view text) const
{
    FileUtil::writeFileAtomic(couponFile(itemId, activityId), TextUtil::utf8ToGbk(text));
}

void ConversionCache::recordPrivilegeAnswer(std::string_view itemId, std::string_view answer) const
{
    // A trace nobody reads back, one new file a call: a record cut short by a crash misleads no
    // one, while flushing each one to disk would cost more than the rest of the conversion.
    const std::string bytes = TextUtil::utf8ToGbk(answer);
    std::ofstream out(file("cache/api", TextUtil::nowMillis() + "_" + std::string(itemId)),
                      std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

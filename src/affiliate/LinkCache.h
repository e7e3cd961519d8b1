#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The two file caches of link resolution, kept until the user clears the cache folders. Each
// file holds one text in GBK and is replaced whole, so two threads writing the same entry
// leave one complete value.
//
// - resolution cache, cache/api/url_<key>.qz: where a link leads. The key is the link's ASCII
//   letters followed by its digits; a key too long for a file name is cut and completed with
//   the MD5 of the whole key.
// - landing-page cache, cache/quan/ID_<key>.qz: the coupon data of a landing page. The key is
//   the MD5 of the whole link in hex.
class LinkCache {
public:
    // File systems take 255 bytes in a name; the rest is room for the temporary name of a write.
    static constexpr std::size_t kMaxNameBytes = 200;

    LinkCache(std::filesystem::path resolutionFolder, std::filesystem::path landingFolder);

    static std::string resolutionFileName(std::string_view link);
    static std::string landingFileName(std::string_view link);

    // The cached URL; nullopt when there is none or it is empty.
    std::optional<std::string> resolved(std::string_view link) const;
    bool storeResolved(std::string_view link, std::string_view url) const;
    // The cached coupon data; nullopt when the file is missing.
    std::optional<std::string> landingPage(std::string_view link) const;
    bool storeLandingPage(std::string_view link, std::string_view body) const;

private:
    std::filesystem::path m_resolutionFolder;
    std::filesystem::path m_landingFolder;
};

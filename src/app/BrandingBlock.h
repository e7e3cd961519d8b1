#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A reseller's branding, appended to the program's executable after a marker: a custom title,
// a web site and a support QQ number. Every field may be empty.
struct BrandingBlock {
    std::string title;
    std::string site;
    std::string supportQq;

    // The block after the last marker of the executable's bytes (GBK text); empty when there is
    // no marker or only blanks follow it.
    static BrandingBlock parse(std::string_view executableBytes);
    // Reads the executable; an unreadable file gives an empty block.
    static BrandingBlock read(const std::filesystem::path& executable);

    // The title of the start-up window and of the main window. makerSite is the maker's web
    // address shown after the product name when there is no custom title.
    std::string startupTitle(std::string_view makerSite) const;
    std::string mainTitle(std::string_view makerSite) const;
};

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A picture inside a message text: "{img" + path + "img}". The markers are matched without
// regard to letter case and the path is trimmed of blanks; a markup with an empty path is not
// a picture and stays ordinary text.
struct ImageMarkup {
    static constexpr std::string_view kOpen = "{img";
    static constexpr std::string_view kClose = "img}";

    std::size_t begin = 0; // where "{img" starts in the text
    std::size_t end = 0;   // just after "img}"
    std::string path;

    // Every markup of text, in order, without overlaps.
    static std::vector<ImageMarkup> findAll(std::string_view text);
    // text without every "{img" and "img}" marker (any letter case); the paths stay.
    static std::string removeMarkers(std::string_view text);
};

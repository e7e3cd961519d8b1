#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How a message text carries pictures: "{img" + path + "img}", normally one per line at the head
// of the message. The markers are found ignoring letter case; the path between them is trimmed of
// blanks.
namespace ImageMarkup {

inline constexpr std::string_view kOpen = "{img";
inline constexpr std::string_view kClose = "img}";

// One complete markup: where it stands in the text (markers included) and its trimmed path,
// which may be empty.
struct Picture {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string path;
};

// Every complete markup, in order, without overlaps.
std::vector<Picture> find(std::string_view text);
// The markups of find() that name a picture: one with an empty path is ordinary text.
std::vector<Picture> pictures(std::string_view text);
// The non-empty paths of find().
std::vector<std::string> paths(std::string_view text);

// The markup of one picture.
std::string markup(std::string_view path);
// One markup line per path, joined with CR LF (no trailing line break).
std::string lines(const std::vector<std::string>& paths);

// The text with every complete markup, markers included, replaced (the WeChat channel puts one
// blank where it took a picture out) or deleted.
std::string replace(std::string_view text, std::string_view replacement);
std::string strip(std::string_view text);
// The text with every "{img" and "img}" deleted, whether or not they pair up.
std::string removeMarkers(std::string_view text);
bool containsMarker(std::string_view text);

} // namespace ImageMarkup

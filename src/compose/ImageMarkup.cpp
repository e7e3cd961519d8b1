#include "compose/ImageMarkup.h"

#include "text/TextUtil.h"

#include <utility>
#include <vector>

namespace ImageMarkup {
namespace {

std::string_view trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string removeAll(std::string_view text, std::string_view marker)
{
    std::string out;
    std::size_t pos = 0;
    for (auto hit = TextUtil::findIgnoreCase(text, marker); hit != std::string_view::npos;
         hit = TextUtil::findIgnoreCase(text, marker, pos)) {
        out.append(text.substr(pos, hit - pos));
        pos = hit + marker.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace

std::vector<Picture> find(std::string_view text)
{
    std::vector<Picture> out;
    std::size_t pos = 0;
    while (true) {
        const auto open = TextUtil::findIgnoreCase(text, kOpen, pos);
        if (open == std::string_view::npos) {
            break;
        }
        const auto inner = open + kOpen.size();
        const auto close = TextUtil::findIgnoreCase(text, kClose, inner);
        if (close == std::string_view::npos) {
            break;
        }
        pos = close + kClose.size();
        out.push_back({open, pos, std::string(trimBlanks(text.substr(inner, close - inner)))});
    }
    return out;
}

std::vector<Picture> pictures(std::string_view text)
{
    std::vector<Picture> out = find(text);
    std::erase_if(out, [](const Picture& picture) { return picture.path.empty(); });
    return out;
}

std::vector<std::string> paths(std::string_view text)
{
    std::vector<std::string> out;
    for (auto& picture : pictures(text)) {
        out.push_back(std::move(picture.path));
    }
    return out;
}

std::string markup(std::string_view path)
{
    std::string out(kOpen);
    out.append(path);
    out.append(kClose);
    return out;
}

std::string lines(const std::vector<std::string>& paths)
{
    std::string out;
    for (const auto& path : paths) {
        if (!out.empty()) {
            out += "\r\n";
        }
        out += markup(path);
    }
    return out;
}

std::string replace(std::string_view text, std::string_view replacement)
{
    std::string out;
    std::size_t pos = 0;
    for (const auto& picture : find(text)) {
        out.append(text.substr(pos, picture.begin - pos));
        out.append(replacement);
        pos = picture.end;
    }
    out.append(text.substr(pos));
    return out;
}

std::string strip(std::string_view text)
{
    return replace(text, {});
}

std::string removeMarkers(std::string_view text)
{
    return removeAll(removeAll(text, kOpen), kClose);
}

bool containsMarker(std::string_view text)
{
    return TextUtil::findIgnoreCase(text, kOpen) != std::string_view::npos ||
           TextUtil::findIgnoreCase(text, kClose) != std::string_view::npos;
}

} // namespace ImageMarkup

#include "channels/ImageMarkup.h"

#include "text/TextUtil.h"

namespace {

constexpr std::string_view kFullWidthSpace = "\u3000";

bool startsWithBlank(std::string_view s)
{
    return !s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n');
}

bool endsWithBlank(std::string_view s)
{
    return !s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n');
}

std::string_view trimBlanks(std::string_view s)
{
    while (true) {
        if (startsWithBlank(s))
            s.remove_prefix(1);
        else if (s.starts_with(kFullWidthSpace))
            s.remove_prefix(kFullWidthSpace.size());
        else if (endsWithBlank(s))
            s.remove_suffix(1);
        else if (s.ends_with(kFullWidthSpace))
            s.remove_suffix(kFullWidthSpace.size());
        else
            return s;
    }
}

// text without every occurrence of marker, matched without regard to letter case.
std::string eraseAll(std::string_view text, std::string_view marker)
{
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = TextUtil::findIgnoreCase(text, marker, from);
        if (at == std::string_view::npos)
            break;
        result.append(text.substr(from, at - from));
        from = at + marker.size();
    }
    result.append(text.substr(from));
    return result;
}

} // namespace

std::vector<ImageMarkup> ImageMarkup::findAll(std::string_view text)
{
    std::vector<ImageMarkup> found;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = TextUtil::findIgnoreCase(text, kOpen, from);
        if (open == std::string_view::npos)
            return found;
        const std::size_t pathAt = open + kOpen.size();
        const std::size_t close = TextUtil::findIgnoreCase(text, kClose, pathAt);
        if (close == std::string_view::npos)
            return found;
        const std::string_view path = trimBlanks(text.substr(pathAt, close - pathAt));
        from = close + kClose.size();
        if (!path.empty())
            found.push_back({open, from, std::string(path)});
    }
}

std::string ImageMarkup::removeMarkers(std::string_view text)
{
    return eraseAll(eraseAll(text, kOpen), kClose);
}

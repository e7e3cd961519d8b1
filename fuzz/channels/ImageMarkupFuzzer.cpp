#include "channels/ImageMarkup.h"
#include "channels/QqGroupChannel.h"
#include "text/TextUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::size_t count(std::string_view text, std::string_view part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

// Input: a message text. Markups must lie in order inside the text, each framed by the markers
// with a non-empty trimmed path, and the rich-edit text must hold one picture element for each.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto markups = ImageMarkup::findAll(text);
    std::size_t previousEnd = 0;
    for (const ImageMarkup& m : markups) {
        check(m.begin >= previousEnd && m.end <= text.size() && m.begin + 8 <= m.end);
        const std::string_view raw = text.substr(m.begin, m.end - m.begin);
        check(TextUtil::findIgnoreCase(raw, ImageMarkup::kOpen) == 0);
        check(TextUtil::toLowerAscii(raw.substr(raw.size() - 4)) == "img}");
        check(!m.path.empty() && m.path.front() != ' ' && m.path.back() != ' ');
        check(raw.find(m.path) != std::string_view::npos);
        previousEnd = m.end;
    }
    const std::string rich = QqGroupChannel::richEditText(text);
    check(rich.starts_with("<QQRichEditFormat><Info version=\"1001\"></Info>"));
    check(rich.ends_with("]]></EditElement></QQRichEditFormat>"));
    check(count(rich, "<EditElement type=\"1\" filepath=\"") >= markups.size());
    check(ImageMarkup::removeMarkers(text).size() <= text.size());
    return 0;
}

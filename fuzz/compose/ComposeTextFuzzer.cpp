#include "compose/ImageMarkup.h"
#include "compose/MessageComposer.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimRuntime.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool startsWithIgnoreCase(std::string_view text, std::string_view marker)
{
    return TextUtil::findIgnoreCase(text.substr(0, marker.size()), marker) == 0;
}

void checkMarkup(const std::string& text)
{
    std::size_t previousEnd = 0;
    std::size_t covered = 0;
    for (const auto& picture : ImageMarkup::find(text)) {
        check(picture.begin >= previousEnd && picture.end <= text.size());
        check(picture.end - picture.begin >= ImageMarkup::kOpen.size() + ImageMarkup::kClose.size());
        const std::string_view span =
            std::string_view(text).substr(picture.begin, picture.end - picture.begin);
        check(startsWithIgnoreCase(span, ImageMarkup::kOpen));
        check(
            startsWithIgnoreCase(span.substr(span.size() - ImageMarkup::kClose.size()), ImageMarkup::kClose));
        covered += span.size();
        previousEnd = picture.end;
    }
    check(ImageMarkup::strip(text).size() == text.size() - covered);
}

} // namespace

// Input: one byte for the title length, then a deal text (made valid UTF-8, as every text inside
// the program is). The deal text doubles as template and values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int keep = static_cast<int>(data[0] % 64) - 4;
    const std::string text =
        TextUtil::sanitizeUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    const std::string cut = MessageComposer::cutTitle(text, keep);
    check(TextUtil::isValidUtf8(cut));
    check(static_cast<int>(TextUtil::gbkCharCount(cut)) <= std::max(keep, 0));
    for (const char c : cut) {
        const auto byte = static_cast<unsigned char>(c);
        check(byte >= 32 && byte != 127);
    }

    checkMarkup(text);

    const std::string recommendation = MessageComposer::recommendationText(text);
    check(TextUtil::isValidUtf8(recommendation));
    check(recommendation.find("\r\n") == std::string::npos);

    const std::string stripped = MessageComposer::stripTokenLines(text);
    check(stripped.find("￥") == std::string::npos && stripped.find("《") == std::string::npos);

    SimRuntime runtime;
    SimClipboard clipboard;
    MessageComposer composer(clipboard, runtime.clock(), runtime.random());
    TemplateValues values;
    values.itemTitle = text;
    values.taobaoToken = text;
    values.cutTitle = true;
    values.keepTitle = keep;
    check(TextUtil::isValidUtf8(composer.renderTemplate(text, keep % 2 == 0, values)));
    check(composer.emojiToken(text));
    return 0;
}

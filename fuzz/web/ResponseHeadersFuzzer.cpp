#include "web/Charset.h"
#include "web/HeaderBlock.h"
#include "web/ResponseHeaders.h"

#include "text/TextUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool hasLineBreak(std::string_view text)
{
    return text.find('\n') != std::string_view::npos;
}

} // namespace

// Any server answer: its header text reads without crashing, normalising is stable, no value
// read from it spans lines, and the body decodes to valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string raw = ResponseHeaders::normalise(input);
    if (ResponseHeaders::normalise(raw) != raw) {
        std::abort();
    }
    const std::string firstLine = raw.substr(0, raw.find("\r\n"));
    ResponseHeaders::statusCode(firstLine);
    ResponseHeaders::reason(firstLine);
    for (const std::string& value :
         {ResponseHeaders::cookies(raw), ResponseHeaders::location(raw),
          ResponseHeaders::value(raw, "Content-Type"), ResponseHeaders::cookieValue(raw, "a"),
          ResponseHeaders::status(firstLine)}) {
        if (hasLineBreak(value)) {
            std::abort();
        }
    }
    if (const auto lines = HeaderBlock::lines(input)) {
        for (const auto& line : *lines) {
            if (hasLineBreak(line) || line.find('\r') != std::string::npos) {
                std::abort();
            }
        }
    }
    const std::string charset = Charset::fromMeta(input);
    if (charset.find_first_not_of("-_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
            std::string::npos ||
        !TextUtil::isValidUtf8(Charset::decodeBody(input, ResponseHeaders::value(raw, "Content-Type")))) {
        std::abort();
    }
    return 0;
}

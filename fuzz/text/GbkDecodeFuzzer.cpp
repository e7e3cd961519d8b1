#include "text/TextUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any bytes decode to valid UTF-8, and that text survives a round trip through GBK.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = TextUtil::gbkToUtf8(bytes);
    if (!TextUtil::isValidUtf8(text) || TextUtil::gbkToUtf8(TextUtil::utf8ToGbk(text)) != text) {
        std::abort();
    }
    return 0;
}

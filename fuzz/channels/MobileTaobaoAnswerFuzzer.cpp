#include "channels/MobileTaobaoChannel.h"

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

} // namespace

// The gateway's group listing and the cookie text its answers leave behind: every listed group
// has a title and an id without a quote, both taken from the answer; a token never holds "_" or
// ";" and comes from the cookies.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto& group : MobileTaobaoChannel::listedGroups(input)) {
        for (const std::string& value : {group.title, group.groupId}) {
            check(!value.empty() && value.find('"') == std::string::npos);
            check(input.find(value) != std::string_view::npos);
        }
    }
    const std::string token = MobileTaobaoChannel::tokenOf(input);
    check(token.find_first_of("_;") == std::string::npos);
    check(token.empty() || input.find(token) != std::string_view::npos);
    return 0;
}

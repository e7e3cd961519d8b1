#include "channels/DesktopProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any services.ini gives a usable profile: classes and titles never empty, points and sizes
// never negative, and a problem line for every value that was not taken.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const DesktopProfile p = DesktopProfile::fromServices(ServiceConfig::parse(text), &problems);
    const bool named = !p.qqClass.empty() && !p.wechatMainClass.empty() && !p.wechatChatClass.empty() &&
                       !p.wechatMainTitle.empty() && !p.qqMergedMark.empty();
    bool placed = p.qqMinWindowSize >= 0;
    for (const Point q :
         {p.qqInputBox, p.wechatSearchBox, p.wechatFirstHit, p.wechatInputBox, p.wechatSendButton})
        placed = placed && q.x >= 0 && q.y >= 0;
    if (!named || !placed || problems.size() > 11)
        std::abort();
    return 0;
}

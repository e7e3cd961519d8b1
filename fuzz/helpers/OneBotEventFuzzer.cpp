#include "helpers/qqbridge/OneBotEvent.h"
#include "sources/CoolqStream.h"
#include "sources/MonitorRecord.h"
#include "sources/MonitoredDeal.h"
#include "text/TextUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Whatever a bot posts: every reading of it is safe, and a group message becomes exactly one
// record on the program's side, with its group and sender intact, whatever its text holds; the
// pool text made of it never carries picture markup.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    OneBotEvent::groupList(text, error);
    OneBotEvent::loginInfo(text, error);
    OneBotEvent::fromSegmentsJson(text);
    OneBotEvent::fromCqString(text);

    std::optional<OneBotEvent::GroupMessage> message = OneBotEvent::groupMessage(text);
    if (!message) {
        // The text as a message of its own, when it is one.
        if (!TextUtil::isValidUtf8(text)) {
            return 0;
        }
        message = OneBotEvent::GroupMessage{0, "123456", "888888", OneBotEvent::fromCqString(text), ""};
    }
    const std::string record = OneBotEvent::record(*message, "2024-05-01 10:00:00");
    CoolqStream stream;
    std::vector<CoolqStream::Frame> frames;
    stream.feed(CoolqStream::encode(CoolqStream::Type::Record, 1, TextUtil::utf8ToGbk(record)), frames);
    if (frames.size() != 1 || frames[0].type != CoolqStream::Type::Record ||
        stream.fault() != CoolqStream::Fault::None) {
        std::abort();
    }
    const MonitorRecord parsed = MonitorRecord::parse(TextUtil::gbkToUtf8(frames[0].payload));
    if (parsed.group != message->group || parsed.sender != message->sender ||
        parsed.content.find("消息内容=") != std::string::npos) {
        std::abort();
    }
    Settings settings;
    settings.选择框_无链接也转发 = true;
    const std::optional<MonitoredDeal> deal = MonitoredDeal::fromRecord(parsed, settings);
    if (deal && TextUtil::toLowerAscii(deal->text).find("{img") != std::string::npos) {
        std::abort();
    }
    return 0;
}

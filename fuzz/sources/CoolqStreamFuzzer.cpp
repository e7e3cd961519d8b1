#include "settings/Settings.h"
#include "sources/CoolqStream.h"
#include "sources/MonitorRecord.h"
#include "sources/MonitoredDeal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool same(const CoolqStream::Output& a, const CoolqStream::Output& b)
{
    if (a.messages.size() != b.messages.size() || a.problems != b.problems) {
        return false;
    }
    for (std::size_t i = 0; i < a.messages.size(); ++i) {
        if (a.messages[i].kind != b.messages[i].kind || a.messages[i].text != b.messages[i].text) {
            return false;
        }
    }
    return true;
}

} // namespace

// The bytes of a bridge connection, in one read and in reads of a size the input picks: the same
// messages and problems either way, and never more buffered than one message's worth. Every
// record then goes through the monitoring rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 13;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    CoolqStream whole;
    CoolqStream::Output wholeOut;
    whole.feed(bytes, wholeOut);
    whole.flush(wholeOut);

    CoolqStream pieces;
    CoolqStream::Output piecesOut;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        pieces.feed(bytes.substr(at, piece), piecesOut);
        if (pieces.buffered() > CoolqStream::kMaxMessageBytes + piece) {
            std::abort();
        }
    }
    pieces.flush(piecesOut);
    if (!same(wholeOut, piecesOut) || pieces.pending()) {
        std::abort();
    }

    Settings settings;
    settings.选择框_无链接也转发 = data[0] & 1;
    settings.选择框_优先发送命令 = true;
    settings.编辑框_删除指定关键词后面的数据 = "领券\r\n[CQ";
    settings.编辑框_删除指定关键词 = "amp;\r\n{img";
    settings.编辑框_监控关键词 = "违禁";
    for (const CoolqStream::Message& message : wholeOut.messages) {
        if (message.kind == CoolqStream::Kind::Record) {
            const auto deal = MonitoredDeal::fromRecord(MonitorRecord::parse(message.text), settings);
            if (deal && (deal->text.empty() || deal->text.find("违禁") != std::string::npos)) {
                std::abort();
            }
        }
    }
    return 0;
}

#include "settings/Settings.h"
#include "sources/CoolqLink.h"
#include "sources/CoolqStream.h"
#include "sources/MonitorRecord.h"
#include "sources/MonitoredDeal.h"
#include "text/TextUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool same(const std::vector<CoolqStream::Frame>& a, const std::vector<CoolqStream::Frame>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].number != b[i].number || a[i].payload != b[i].payload) {
            return false;
        }
    }
    return true;
}

} // namespace

// The bytes of a link connection, in one read and in reads of a size the input picks: the same
// frames and fault either way, never more buffered than one frame's worth, and every frame written
// again reads back the same. Every record then goes through the monitoring rules, and every
// handshake payload through its parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 13;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    CoolqStream whole;
    std::vector<CoolqStream::Frame> wholeFrames;
    whole.feed(bytes, wholeFrames);

    CoolqStream pieces;
    std::vector<CoolqStream::Frame> pieceFrames;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        pieces.feed(bytes.substr(at, piece), pieceFrames);
        if (pieces.buffered() > CoolqStream::kMaxPayloadBytes + CoolqStream::kMaxHeaderBytes + piece) {
            std::abort();
        }
    }
    if (!same(wholeFrames, pieceFrames) || whole.fault() != pieces.fault()) {
        std::abort();
    }

    std::string again;
    for (const CoolqStream::Frame& frame : wholeFrames) {
        again += CoolqStream::encode(frame.type, frame.number, frame.payload);
    }
    CoolqStream reread;
    std::vector<CoolqStream::Frame> rereadFrames;
    reread.feed(again, rereadFrames);
    if (!same(wholeFrames, rereadFrames) || reread.fault() != CoolqStream::Fault::None ||
        reread.buffered() != 0) {
        std::abort();
    }

    Settings settings;
    settings.选择框_无链接也转发 = data[0] & 1;
    settings.选择框_优先发送命令 = true;
    settings.编辑框_删除指定关键词后面的数据 = "领券\r\n[CQ";
    settings.编辑框_删除指定关键词 = "amp;\r\n{img";
    settings.编辑框_监控关键词 = "违禁";
    for (const CoolqStream::Frame& frame : wholeFrames) {
        if (frame.type == CoolqStream::Type::Record) {
            const auto deal =
                MonitoredDeal::fromRecord(MonitorRecord::parse(TextUtil::gbkToUtf8(frame.payload)), settings);
            if (deal && (deal->text.empty() || deal->text.find("违禁") != std::string::npos)) {
                std::abort();
            }
        } else if (frame.type == CoolqStream::Type::Auth) {
            if (const auto auth = CoolqLink::parseAuth(frame.payload);
                auth && CoolqLink::authPayload(*auth) != frame.payload) {
                std::abort();
            }
        }
    }
    return 0;
}

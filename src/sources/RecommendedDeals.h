#pragma once

#include "log/ActivityLog.h"
#include "platform/Clipboard.h"
#include "pool/SendPool.h"

#include <filesystem>
#include <string>
#include <string_view>

// The deals the recommended-deals helper hands over through the mailbox "haodantuijian". The
// payload is percent-encoded GBK: a mode marker (the maker's web address and "/ding", "/pu" or
// "/fu"), then after the last "shujudiao" the picture path and the text, separated by "=-tu-=".
// "/ding" queues the deal next, "/pu" last, "/fu" puts it on the clipboard as rich text.
class RecommendedDeals {
public:
    static constexpr std::string_view kMailboxName = "haodantuijian";
    static constexpr std::string_view kSource = "好单推荐";
    static constexpr std::string_view kDealMarker = "shujudiao";
    static constexpr std::string_view kPictureMarker = "=-tu-=";
    static constexpr std::string_view kQueuedFirst = "发送池新增一条【置顶发送-好单推荐商品】！";
    static constexpr std::string_view kQueuedLast = "发送池新增一条【普通发送-好单推荐商品】！";
    static constexpr std::string_view kCopied = "成功【复制文案-好单推荐商品】！";

    enum class Mode { None, First, Last, Copy };
    struct Deal {
        Mode mode = Mode::None;
        std::string picture;
        std::string text;
    };

    struct Deps {
        std::string makerAddress;          // the maker's web address of the mode markers
        std::filesystem::path cacheFolder; // a picture is taken only from the program's cache
        SendPool& pool;
        ActivityLog& log;
        Clipboard& clipboard;
    };

    explicit RecommendedDeals(Deps deps);

    // The deal of a payload as the mailbox delivers it (GBK already read as text; the encoded
    // bytes inside are GBK too).
    static Deal parse(std::string_view payload, std::string_view makerAddress);
    // What a paste of the deal shows: its picture, then its text with line breaks kept.
    static std::string clipboardHtml(std::string_view picture, std::string_view text);

    // Handles one payload on the UI thread. A payload without a mode changes nothing.
    void handle(std::string_view payload);

private:
    // The deal's picture when it is a file in the program's cache; "" (and a log line) otherwise.
    std::string usablePicture(const std::string& picture);

    Deps m_deps;
};

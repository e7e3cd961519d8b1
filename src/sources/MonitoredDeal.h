#pragma once

#include "settings/Settings.h"
#include "sources/MonitorRecord.h"

#include <optional>
#include <string>
#include <string_view>

// What a forwarded group message becomes in the send pool, after the monitoring page's rules:
// pictures taken out into 主图, the bot's codes removed, then the member's text decoded once
// ("&amp;", "&#91;", "&#93;", and "&#123;" for "{"), the cut-off and deleted words applied,
// picture markup the member typed made inert, forbidden words and link-less texts refused,
// priority commands recognised.
struct MonitoredDeal {
    std::string images; // 主图: the picture URLs, one a line
    std::string text;   // 商品信息: the cleaned message
    std::string source; // 数据来源: "Q群：" + group + "，发单号：" + sender
    std::string kind;   // 数据类型: "有链文案" when the text holds "http", else "无链文案"
    bool priority = false;

    // nullopt when the record is dropped: no group, sender or text left, a forbidden word, or no
    // link while 选择框_无链接也转发 is off.
    static std::optional<MonitoredDeal> fromRecord(const MonitorRecord& record, const Settings& settings);

    // The steps one at a time, in the order fromRecord applies them.
    static std::string decodeEntities(std::string_view content);
    // The pieces between "{img" and the next "img}", trimmed, one a line.
    static std::string pictures(std::string_view content);
    static std::string withoutPictures(std::string_view content);
    // Removes the well-formed codes ("[CQ:face,id=14]"); other bracketed text stays.
    static std::string withoutCodes(std::string_view content);
    // "{img" in any letter case written with a full-width brace, so that text never carries a
    // picture into a posted message.
    static std::string inertPictureMarkup(std::string_view text);
    // Cuts before the first cut-off word (a line of cutWords) that occurs; one word applies.
    static std::string cutOff(std::string_view content, std::string_view cutWords);
    static std::string withoutWords(std::string_view content, std::string_view deleteWords);
    // Whether a non-empty line of words occurs in the content.
    static bool containsAnyLine(std::string_view content, std::string_view words);
};

#pragma once

#include <string>
#include <string_view>

// One group message as the QQ-bot bridge forwards it: the markers "发送时间[", "来源群号[" and
// "来源QQ号[" (each value up to the next "]"), then "消息内容=" and the message itself, with its
// pictures as "{img" URL "img}", the bot's other codes as "[CQ:…]" and "&amp;", "&#91;", "&#93;"
// standing for "&", "[" and "]".
struct MonitorRecord {
    std::string time;    // when it was posted; read, not used
    std::string group;   // the QQ group's number
    std::string sender;  // the QQ number of the member who posted it
    std::string content; // everything after the last "消息内容="

    // A missing marker leaves its field empty.
    static MonitorRecord parse(std::string_view text);
};

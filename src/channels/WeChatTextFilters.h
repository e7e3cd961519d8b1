#pragma once

#include <string>

// The message filters the WeChat channel applies to the text it sends. They belong to the
// message composer; the channel only decides when each one runs.
class WeChatTextFilters {
public:
    virtual ~WeChatTextFilters() = default;
    // "微信开启随机表情": a random WeChat emoji code before every line, except picture lines.
    virtual std::string addLineEmoji(const std::string& text) = 0;
    // "微信不发淘口令": the text without its token lines.
    virtual std::string stripTokenLines(const std::string& text) = 0;
    // "微信随机表情淘口令": the text with its token framed by emoji.
    virtual std::string frameToken(const std::string& text) = 0;
};

#pragma once

#include <string>
#include <string_view>

// The message texts the engine takes from the template side.
class MessageFilters {
public:
    virtual ~MessageFilters() = default;
    // One alternative of the bottom text (编辑框_底部文字), drawn at random; may be empty.
    virtual std::string bottomText(std::string_view bottomSetting) = 0;
    // The text without its Taobao-token lines.
    virtual std::string stripTokenLines(std::string_view text) = 0;
    // The text without its link lines.
    virtual std::string stripLinkLines(std::string_view text) = 0;
};

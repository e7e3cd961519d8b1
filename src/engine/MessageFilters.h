#pragma once

#include <string>
#include <string_view>

// The message texts the engine takes from the template side (MessageComposer, LinkResolver).
class MessageFilters {
public:
    virtual ~MessageFilters() = default;
    // CR LF and the group's tail when it is not blank, else CR LF and a bottom-text alternative
    // drawn at random when there is one; then the activity text.
    virtual std::string messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                                      std::string_view activityText) = 0;
    // The text without its Taobao-token lines.
    virtual std::string stripTokenLines(std::string_view text) = 0;
    // The text without its link lines.
    virtual std::string stripLinkLines(std::string_view text) = 0;
};

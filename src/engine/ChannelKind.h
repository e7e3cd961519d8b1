#pragma once

#include <string_view>

// The three posting channels, always served in this order.
enum class ChannelKind { Qq, WeChat, MobileTaobao };

// The channel's label as the preparer, the log and the posting report write it: "QQ群", "微信群",
// "手淘群".
std::string_view channelLabel(ChannelKind channel);

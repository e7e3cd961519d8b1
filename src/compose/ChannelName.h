#pragma once

#include <string_view>

// The names by which the send engine, the conversion and the templates tell the channels apart.
namespace ChannelName {

inline constexpr std::string_view kQq = "QQ群";
inline constexpr std::string_view kWeChat = "微信群";
inline constexpr std::string_view kMobileTaobao = "手淘群";

} // namespace ChannelName

/*
 * Maps each channel to its fixed label through a switch without a default.
 */
#include "engine/ChannelKind.h"

std::string_view channelLabel(ChannelKind channel)
{
    switch (channel) {
    case ChannelKind::Qq:
        return "QQ群";
    case ChannelKind::WeChat:
        return "微信群";
    case ChannelKind::MobileTaobao:
        return "手淘群";
    }
    // Reached only for a value outside the enumerators; the label is then empty.
    return {};
}

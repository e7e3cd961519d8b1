#pragma once

#include "channels/GroupKind.h"
#include "compose/ProductInfo.h"
#include "platform/Waiter.h"
#include "pool/PoolEntry.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// What the engine asks for: one pool entry, made ready for one channel with one promotion position.
struct PrepareRequest {
    EntryId entry = 0;
    std::size_t position = 0; // the entry's pool position as SendPool::takeNext gave it
    std::string pid;          // the promotion position text: the group's own, else the channel's default
    GroupKind channel = GroupKind::Qq;
};

// The answer for one channel.
struct PreparedEntry {
    // The statuses after which the later channels of the same entry are not prepared; the empty
    // status (a failure without a word of its own) is one of them.
    static constexpr std::array<std::string_view, 4> kStoppingStatuses = {"优惠券失效", "过滤已发数据",
                                                                          "解析数据失败", ""};
    static constexpr std::string_view kNotPrepared = "等待转换";

    bool ready = false;         // false: skip this entry (the preparer has logged why)
    std::string status;         // "转换完成", "过滤已发数据", ...
    std::string pictureMarkup;  // "{img…img}" lines, may be empty
    std::string text;           // the channel's message text
    std::string activitySuffix; // empty unless the activity promotion is on
    // The report reads itemId, messageFirstLine (the title), messageText (the description),
    // affiliateLink and taobaoToken; mobile Taobao sends imageUrl as the picture.
    ProductInfo product;

    static bool stopsLaterChannels(std::string_view status);
};

// Turns a pool entry into a ready message for one channel (PoolEntryPreparer::prepare). Called on
// the engine's worker; long work (downloads, conversions) gives up when the waiter's run is stopped.
class EntryPreparer {
public:
    virtual ~EntryPreparer() = default;
    virtual PreparedEntry prepare(const PrepareRequest& request, Waiter& waiter) = 0;
};

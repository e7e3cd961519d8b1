#pragma once

#include "affiliate/PoolRows.h"
#include "compose/ProductInfo.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class ActivityLog;
class ActivityPromotion;
class AffiliateConverter;
class AppPaths;
class LinkResolver;
class PictureService;
class Random;
class SettingsStore;
class Waiter;
struct ServiceConfig;
struct Settings;

// One pool entry made ready for one channel and position.
struct EntryPreparation {
    bool ready = false; // false: the entry is skipped (the reason is logged)
    // "转换完成", "解析数据失败", "过滤已发数据", "优惠券失效", or "" for other failures.
    std::string status;
    std::string pictureMarkup; // image markup lines
    std::string text;          // the channel text
    // "\r\n" + promotion text + event link while the activity promotion is on; the engine
    // appends it to the message.
    std::string activitySuffix;
    ProductInfo product;
};

// A pasted deal converted by the manual assistant.
struct ManualConversion {
    std::string status; // "转换完成" or ""
    std::string qqMessage;
    std::string weChatMessage;
    std::string pictures; // image markup lines, as given or the fetched main picture
    ProductInfo product;  // of the last conversion; commissionRate included
};

// Prepares send-pool entries for the channels: decides whether an entry is sent, fetches its
// picture, finds its product, filters products another entry already posted, checks the coupon,
// converts the links with the channel's position and hands back the message and its pictures.
// Every skip is logged with its reason.
//
// Like the converter it blocks for its requests; each run builds its own around its Waiter.
class PoolEntryPreparer {
public:
    struct Deps {
        const ServiceConfig& services;
        const AppPaths& paths;
        const SettingsStore& settings;
        PoolRows& pool;
        const LinkResolver& links;
        AffiliateConverter& converter;
        PictureService& pictures;
        const ActivityPromotion& promotion;
        ActivityLog& log;
        Waiter& waiter;
        Random& random;
    };

    static constexpr std::string_view kConverted = "转换完成";
    static constexpr std::string_view kNoProduct = "解析数据失败";
    static constexpr std::string_view kDuplicate = "过滤已发数据";
    static constexpr std::string_view kCouponExpired = "优惠券失效";
    // Marks a picture list repaired with the item's main picture, until it is written back.
    static constexpr std::string_view kNewPicture = "新图片";
    static constexpr int kDownloadSeconds = 15;
    // Pictures this small either way are emoticons and spacers, not product pictures.
    static constexpr int kMinPictureSide = 31;

    explicit PoolEntryPreparer(Deps deps);

    EntryPreparation prepare(PoolRowRef row, std::string_view channel, std::string_view pidText);
    // The link-converting core of prepare(): the status word; pictures and product are updated.
    std::string convertEntry(PoolRowRef row, std::string_view channel, std::string_view pidText,
                             std::string_view dealText, std::string& pictures, ProductInfo& product);
    ManualConversion prepareManual(std::string_view dealText, std::string_view pictures);

    // One markup line per picture file that can be read and is larger than 30 pixels either way.
    // Pool pictures come from outside: only files under the program's cache folder are used.
    std::string imageMarkup(std::string_view pictures) const;
    // The event link made with the position of pidText, shared for channel.
    std::string promotionLine(std::string_view pidText, std::string_view channel);

private:
    // The column with each http(s) line whose picture was saved replaced by the file's path;
    // lines that could not be saved keep their address. nullopt when nothing was saved.
    std::optional<std::string> downloadColumnPictures(std::string_view column);
    // The picture at url saved in the picture cache; its path, "" when no picture came.
    std::string downloadColumnPicture(std::string_view url);
    // The bytes decode as a picture: an error page or a cut-off transfer does not.
    bool isPicture(std::string_view bytes) const;
    std::string randomLetters(int count);
    // The bytes of a picture the entry may use: from the user's own editor any file, otherwise
    // only a file under cache/. nullopt when it may not or cannot be read, or is empty.
    std::optional<std::string> readPicture(std::string_view path, bool fromUser) const;
    bool underCache(const std::filesystem::path& path) const;
    // The item's main picture saved as cache/images/<prefix><item id>.<type>; "" when none came.
    std::string saveMainPicture(std::string_view itemId, std::string_view prefix);
    bool picturesNeedRepair(std::string_view pictures) const;
    // The poster's picture file cache/images/二维码-<item id>.qz, fetched once.
    std::filesystem::path posterPicture(std::string_view itemId);
    bool couponExpired(const Settings& settings, std::string_view itemId, std::string_view activityId,
                       std::string_view logPrefix);
    std::string convertFor(std::string_view channel, std::string_view pidText, std::string_view dealText,
                           std::string_view itemId, std::string_view activityId, const Settings& settings,
                           ProductInfo& product);
    void sendLinked(PoolRowRef row, std::string_view channel, std::string_view pidText,
                    const PoolRowColumns& columns, const Settings& settings, std::string& pictures,
                    EntryPreparation& out);

    Deps m_deps;
};

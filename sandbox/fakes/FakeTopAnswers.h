#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A product the open-platform fakes know.
struct FakeItem {
    std::string id = "520000000001";
    std::string title = "测试商品 加厚保温杯";
    std::string picture = "https://img.alicdn.com/bao/uploaded/i1/test.jpg";
    std::string reservePrice = "59.00";
    std::string finalPrice = "19.90";
    bool tmall = true;
    std::string volume = "1234";
    std::string couponInfo = "满19元减10元";
    std::string commissionRate = "30.50";
    // The id after the platform's upgrade of item ids; "" when id is current already. While it
    // is set, the current methods refuse id as an old one.
    std::string newId;

    // The id the current methods know the item by.
    const std::string& currentId() const { return newId.empty() ? id : newId; }
    // The coupon's value in yuan, from couponInfo ("满19元减10元" gives "10"); "" without one.
    std::string couponAmount() const;
};

// An order as the order details list it.
struct FakeOrder {
    std::string createTime = "2018-07-30 10:00:00"; // Beijing time
    std::string orderId = "201807301234567890";
    std::string itemId = "520000000001";
    std::string title = "测试商品 加厚保温杯";
    int status = 12; // 3 settled, 12 paid, 13 invalid, 14 successful
    std::string incomeRate = "30.50";
    std::string shareRate = "100.00";
    std::string paidAmount = "19.90";
    std::string estimatedIncome = "6.07";
    std::string adzoneId = "56";
};

// The refusals of the open platform's current methods, in their documented answers.
enum class FakeRefusal {
    MethodPermission,
    ScenePermission,
    PositionPermission,
    RateLimited,
    OldItemId,
    SessionExpired
};

// The open-platform answers as the gateway and the relay give them: JSON with escaped slashes,
// or XML, each with the method's member names.
namespace FakeTopAnswers {

std::string itemInfoJson(const FakeItem& item);
std::string privilegeJson(const FakeItem& item, std::string_view adzoneId);
std::string spreadJson(std::string_view shortUrl);
std::string spreadXml(std::string_view shortUrl);
std::string tpwdJson(std::string_view model);
std::string tpwdXml(std::string_view model);
std::string errorJson(int code, std::string_view msg, std::string_view subCode = {},
                      std::string_view subMsg = {});
std::string errorXml(int code, std::string_view msg, std::string_view subCode = {},
                     std::string_view subMsg = {});

// The current methods' answers. responseName: "tbk_dg_general_link_convert_response" or the
// service provider's variant.
std::string itemInfoUpgradeJson(const std::vector<FakeItem>& items);
std::string linkConvertJson(std::string_view responseName, const FakeItem& item, std::string_view adzoneId);
std::string linkEntryRefusalJson(std::string_view responseName, std::string_view itemId, int code,
                                 std::string_view msg);
std::string transformJson(const std::vector<std::pair<std::string, std::string>>& oldAndNewIds);
std::string orderDetailsJson(const std::vector<FakeOrder>& orders, bool hasNext,
                             std::string_view positionIndex, int pageNo, int pageSize);
std::string refusalJson(FakeRefusal refusal);
// The long links the general link conversion hands out for an item on a position.
std::string couponLongUrl(const FakeItem& item, std::string_view adzoneId);
std::string cpsLongUrl(const FakeItem& item, std::string_view adzoneId);

// The short link and token the fakes make for a URL: stable, so tests can expect them.
std::string shortUrlFor(std::string_view longUrl);
std::string tokenFor(std::string_view url);
// "\/" for every "/", as JSON encoders on the open platform write URLs.
std::string escapeSlashes(std::string_view text);

} // namespace FakeTopAnswers

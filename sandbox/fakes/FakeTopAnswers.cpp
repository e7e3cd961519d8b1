#include "fakes/FakeTopAnswers.h"

#include <functional>

namespace FakeTopAnswers {

std::string escapeSlashes(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '/') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string itemInfoJson(const FakeItem& item)
{
    return R"({"tbk_item_info_get_response":{"results":{"n_tbk_item":[{"item_url":")" +
           escapeSlashes("https://item.taobao.com/item.htm?id=" + item.id) +
           R"(","nick":"测试店铺","num_iid":)" + item.id + R"(,"pict_url":")" + escapeSlashes(item.picture) +
           R"(","provcity":"浙江 杭州","reserve_price":")" + item.reservePrice +
           R"(","seller_id":1001,"small_images":{"string":[")" + escapeSlashes(item.picture) +
           R"("]},"title":")" + item.title + R"(","user_type":)" + (item.tmall ? "1" : "0") +
           R"(,"volume":)" + item.volume + R"(,"zk_final_price":")" + item.finalPrice +
           R"("}]},"request_id":"fake"}})";
}

std::string privilegeJson(const FakeItem& item, std::string_view adzoneId)
{
    const std::string click =
        "https://uland.taobao.com/coupon/edetail?e=fake" + item.id + "&pid=" + std::string(adzoneId);
    return R"({"tbk_privilege_get_response":{"result":{"data":{"category_id":50012345,"coupon_click_url":")" +
           escapeSlashes(click) + R"(","coupon_info":")" + item.couponInfo + R"(","item_id":)" + item.id +
           R"(,"max_commission_rate":")" + item.commissionRate + R"("}},"request_id":"fake"}})";
}

std::string spreadJson(std::string_view shortUrl)
{
    return R"({"tbk_spread_get_response":{"results":{"tbk_spread":[{"content":")" + escapeSlashes(shortUrl) +
           R"(","err_msg":"OK"}]},"total_results":1,"request_id":"fake"}})";
}

std::string spreadXml(std::string_view shortUrl)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" "
           "?><tbk_spread_get_response><results><tbk_spread><content>" +
           std::string(shortUrl) +
           "</content><err_msg>OK</err_msg></tbk_spread></results><total_results>1</total_results>"
           "</tbk_spread_get_response>";
}

std::string tpwdJson(std::string_view model)
{
    return R"({"tbk_tpwd_create_response":{"data":{"model":")" + std::string(model) +
           R"("},"request_id":"fake"}})";
}

std::string tpwdXml(std::string_view model)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><tbk_tpwd_create_response><data><model>" +
           std::string(model) + "</model></data></tbk_tpwd_create_response>";
}

std::string errorJson(int code, std::string_view msg, std::string_view subCode, std::string_view subMsg)
{
    std::string out =
        R"({"error_response":{"code":)" + std::to_string(code) + R"(,"msg":")" + std::string(msg) + "\"";
    if (!subCode.empty()) {
        out += R"(,"sub_code":")" + std::string(subCode) + R"(","sub_msg":")" + std::string(subMsg) + "\"";
    }
    return out + R"(,"request_id":"fake"}})";
}

std::string errorXml(int code, std::string_view msg, std::string_view subCode, std::string_view subMsg)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>" +
                      std::to_string(code) + "</code><msg>" + std::string(msg) + "</msg>";
    if (!subCode.empty()) {
        out +=
            "<sub_code>" + std::string(subCode) + "</sub_code><sub_msg>" + std::string(subMsg) + "</sub_msg>";
    }
    return out + "</error_response>";
}

std::string shortUrlFor(std::string_view longUrl)
{
    return "https://s.click.taobao.com/t" +
           std::to_string(std::hash<std::string_view>{}(longUrl) % 1000000007);
}

std::string tokenFor(std::string_view url)
{
    return "￥T" + std::to_string(std::hash<std::string_view>{}(url) % 100000007) + "￥";
}

} // namespace FakeTopAnswers

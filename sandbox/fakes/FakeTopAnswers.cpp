#include "fakes/FakeTopAnswers.h"

#include <functional>

std::string FakeItem::couponAmount() const
{
    const std::size_t cut = couponInfo.find("减");
    if (cut == std::string::npos) {
        return {};
    }
    const std::string rest = couponInfo.substr(cut + std::string_view("减").size());
    return rest.substr(0, rest.find("元"));
}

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

std::string itemInfoUpgradeJson(const std::vector<FakeItem>& items)
{
    std::string list;
    for (const FakeItem& item : items) {
        if (!list.empty()) {
            list += ",";
        }
        list += R"({"item_id":")" + item.currentId() + R"(","input_item_iid":")" + item.currentId() +
                R"(","publish_info":{"income_rate":")" + item.commissionRate +
                R"("},"price_promotion_info":{"reserve_price":")" + item.reservePrice +
                R"(","zk_final_price":")" + item.finalPrice + R"(","final_promotion_price":")" +
                item.finalPrice + R"("},"item_basic_info":{"title":")" + item.title + R"(","pict_url":")" +
                escapeSlashes(item.picture) + R"(","small_images":{"string":[")" +
                escapeSlashes(item.picture) + R"("]},"provcity":"浙江 杭州","user_type":)" +
                (item.tmall ? "1" : "0") + R"(,"volume":)" + item.volume +
                R"(,"shop_title":"测试店铺","seller_id":1001}})";
    }
    return R"({"tbk_item_info_upgrade_get_response":{"results":{"tbk_item_detail":[)" + list +
           R"(]},"request_id":"fake"}})";
}

std::string couponLongUrl(const FakeItem& item, std::string_view adzoneId)
{
    return "https://uland.taobao.com/coupon/edetail?e=cur" + item.currentId() +
           "&pid=" + std::string(adzoneId);
}

std::string cpsLongUrl(const FakeItem& item, std::string_view adzoneId)
{
    return "https://s.click.taobao.com/t?e=cur" + item.currentId() + "&pid=" + std::string(adzoneId);
}

std::string linkConvertJson(std::string_view responseName, const FakeItem& item, std::string_view adzoneId)
{
    const std::string cps = cpsLongUrl(item, adzoneId);
    std::string links = R"("material_type":1,"item_id":")" + item.currentId() + R"(","cps_long_url":")" +
                        escapeSlashes(cps) + R"(","cps_short_url":")" + escapeSlashes(shortUrlFor(cps)) +
                        R"(","cps_short_tpwd":")" + tokenFor(cps) + "\"";
    std::string coupon;
    if (!item.couponAmount().empty()) {
        const std::string couponLong = couponLongUrl(item, adzoneId);
        links += R"(,"coupon_long_url":")" + escapeSlashes(couponLong) + R"(","coupon_short_url":")" +
                 escapeSlashes(shortUrlFor(couponLong)) + R"(","coupon_short_tpwd":")" +
                 tokenFor(couponLong) + "\"";
        coupon = R"(,"coupon_info_dto":{"coupon_amount":")" + item.couponAmount() + R"(","coupon_desc":")" +
                 item.couponInfo + R"(","activity_id":"fake)" + item.currentId() + R"(","coupon_type":0})";
    }
    return "{\"" + std::string(responseName) +
           R"(":{"data":{"item_url_list":{"item_url_list":[{"code":0,"input_item_id":")" + item.currentId() +
           R"(","promotion_info_dto":{"commission_rate":")" + item.commissionRate +
           R"(","commission_type":"MKT"})" + coupon + R"(,"link_info_dto":{)" + links +
           R"(}}]}},"request_id":"fake"}})";
}

std::string linkEntryRefusalJson(std::string_view responseName, std::string_view itemId, int code,
                                 std::string_view msg)
{
    return "{\"" + std::string(responseName) + R"(":{"data":{"item_url_list":{"item_url_list":[{"code":)" +
           std::to_string(code) + R"(,"msg":")" + std::string(msg) + R"(","input_item_id":")" +
           std::string(itemId) + R"("}]}},"request_id":"fake"}})";
}

std::string transformJson(const std::vector<std::pair<std::string, std::string>>& oldAndNewIds)
{
    std::string list;
    for (const auto& [oldId, newId] : oldAndNewIds) {
        if (!list.empty()) {
            list += ",";
        }
        list += R"({"original_item_id":")" + oldId + R"(","item_id":")" + newId + R"("})";
    }
    return R"({"tbk_itemid_ineffective_transform_response":{"results":{"item_id_transform_d_t_o":[)" + list +
           R"(]},"request_id":"fake"}})";
}

std::string orderDetailsJson(const std::vector<FakeOrder>& orders, bool hasNext,
                             std::string_view positionIndex, int pageNo, int pageSize)
{
    std::string list;
    for (const FakeOrder& o : orders) {
        if (!list.empty()) {
            list += ",";
        }
        // Nested members with names of their own, as the real answer has them.
        list +=
            R"({"tk_create_time":")" + o.createTime + R"(","trade_parent_id":")" + o.orderId +
            R"(","trade_id":")" + o.orderId + R"(1","item_id":")" + o.itemId + R"(","item_title":")" +
            o.title + R"(","tk_status":)" + std::to_string(o.status) + R"(,"income_rate":")" + o.incomeRate +
            R"(","pub_share_rate":")" + o.shareRate + R"(","alipay_total_price":")" + o.paidAmount +
            R"(","pub_share_pre_fee":")" + o.estimatedIncome + R"(","adzone_id":)" + o.adzoneId +
            R"(,"site_id":34,"item_num":1,"subsidy_info_dto_list":{"subsidy_detail_d_t_o":[{"subsidy_rate":"0",)"
            R"("subsidy_fee":"0"}]},"alimm_share_info_dto":{"alimm_tech_service_rate":"0"}})";
    }
    return R"({"tbk_order_details_get_response":{"data":{"results":{"publisher_order_dto":[)" + list +
           R"(]},"has_pre":)" + (pageNo > 1 ? "true" : "false") + R"(,"position_index":")" +
           std::string(positionIndex) + R"(","has_next":)" + (hasNext ? "true" : "false") + R"(,"page_no":)" +
           std::to_string(pageNo) + R"(,"page_size":)" + std::to_string(pageSize) +
           R"(},"request_id":"fake"}})";
}

std::string refusalJson(FakeRefusal refusal)
{
    switch (refusal) {
    case FakeRefusal::MethodPermission:
        return errorJson(11, "Insufficient isv permissions", "isv.permission-api-package-limit",
                         "scope ids is 16189");
    case FakeRefusal::ScenePermission:
        return errorJson(15, "Remote service error", "1911",
                         "该appkey没有本sceneId权限，如有需要请联系对口商务/运营申请");
    case FakeRefusal::PositionPermission:
        return errorJson(15, "Remote service error", "2",
                         "pid不正确，请检查是否输入了正确的adzoneId和siteId");
    case FakeRefusal::RateLimited:
        return errorJson(7, "App Call Limited", "accesscontrol.limited-by-app-access-count",
                         "This ban will last for 1 more seconds");
    case FakeRefusal::OldItemId:
        return errorJson(15, "Remote service error", "-4003", "您输入的商品ID不合法，请使用升级后的新商品ID");
    case FakeRefusal::SessionExpired:
        return errorJson(27, "Invalid session", "invalid-sessionkey", "SessionKey非法");
    }
    return {};
}

} // namespace FakeTopAnswers

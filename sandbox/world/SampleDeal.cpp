#include "world/SampleDeal.h"

#include <cstdio>
#include <iterator>

namespace {

SampleDeal deal(std::string id, std::string title, std::string reserve, std::string final, bool tmall,
                std::string couponInfo, std::string activity, std::string amount, std::string blurb,
                std::uint32_t colour)
{
    SampleDeal d;
    d.item.id = std::move(id);
    d.item.title = std::move(title);
    d.item.reservePrice = std::move(reserve);
    d.item.finalPrice = std::move(final);
    d.item.tmall = tmall;
    d.item.volume = std::to_string(1200 + 37 * (d.item.id.back() - '0'));
    d.item.couponInfo = std::move(couponInfo);
    d.item.commissionRate = "20.00";
    d.activityId = std::move(activity);
    d.couponAmount = std::move(amount);
    d.blurb = std::move(blurb);
    d.colour = colour;
    d.pictureName = "sample-" + d.item.id + ".png";
    return d;
}

} // namespace

std::string SampleDeal::productLink() const
{
    return std::string(item.tmall ? "https://detail.tmall.com" : "https://item.taobao.com") +
           "/item.htm?id=" + item.id;
}

std::string SampleDeal::dealText() const
{
    std::string text = item.title + "\r\n" + blurb + "\r\n";
    if (hasCoupon()) {
        text += "领券：https://taoquan.taobao.com/coupon/unify_apply.htm?sellerId=7000" + item.id.substr(9) +
                "&activityId=" + activityId + "\r\n";
    }
    return text + "下单：" + productLink() + "\r\n";
}

std::string SampleDeal::auctionToken() const
{
    return "￥SBX" + item.id.substr(item.id.size() - 4) + "￥";
}

std::string SampleDeal::auctionShortLink() const
{
    return "https://s.click.taobao.com/sandbox" + item.id;
}

std::vector<SampleDeal> SampleDeal::catalogue()
{
    return {
        deal("639100000101", "云朵软底家居拖鞋 男女同款", "39.00", "25.90", true, "满25元减10元", "sbxact101",
             "10.00", "踩屎感厚底，浴室防滑，四色可选", 0x4f8fd8),
        deal("639100000102", "竹纤维洗碗巾 10片装", "19.90", "12.90", false, "", "", "",
             "不沾油不掉毛，厨房必备好物", 0x7cbf5a),
        deal("639100000103", "便携折叠保温杯 480ml", "89.00", "59.00", true, "满59元减20元", "sbxact103",
             "20.00", "316不锈钢内胆，保温12小时", 0xe0874a),
        deal("639100000104", "桌面收纳盒 三层抽屉款", "45.00", "32.50", false, "", "", "",
             "书桌化妆台都能放，告别杂乱", 0xb26fd1),
        deal("639100000105", "手冲咖啡滤杯套装", "128.00", "88.00", true, "满88元减30元", "sbxact105",
             "30.00", "新手也能冲出好咖啡，送滤纸100张", 0x8a5a3c),
        deal("639100000106", "儿童益智拼图 200片", "36.00", "22.80", false, "", "", "",
             "大块厚纸板，环保油墨，3岁以上", 0xd8c24f),
    };
}

SampleDeal SampleDeal::supply(std::size_t n)
{
    static const char* const kGoods[] = {"纯棉四件套", "硅胶锅铲",   "车载手机支架", "加厚收纳袋", "无线鼠标",
                                         "保鲜盒套装", "晴雨折叠伞", "宠物梳子",     "护手霜礼盒", "LED台灯"};
    static const char* const kBlurbs[] = {"今日限时特价，手慢无", "回购率超高的居家好物",
                                          "小身材大用处，送礼自用都合适"};
    char id[16];
    std::snprintf(id, sizeof id, "6392%08zu", n + 1);
    const int price = 19 + static_cast<int>(n % 50) * 3;
    const bool coupon = n % 2 == 0;
    const int amount = coupon ? 5 + static_cast<int>(n % 4) * 5 : 0;
    const auto money = [](int yuan) { return std::to_string(yuan) + ".00"; };
    // Colours on a grid wide enough that no two share one within the picture check's tolerance.
    const auto level = [](std::size_t step) { return static_cast<std::uint32_t>(16 + 32 * (step % 8)); };
    return deal(id, std::string(kGoods[n % std::size(kGoods)]) + "（第" + std::to_string(n + 1) + "款）",
                money(price + 20), money(price), n % 3 == 0,
                coupon ? "满" + std::to_string(price) + "元减" + std::to_string(amount) + "元" : "",
                coupon ? "sbxday" + std::to_string(n + 1) : "", coupon ? money(amount) : "",
                kBlurbs[n % std::size(kBlurbs)], level(n) << 16 | level(n / 8) << 8 | level(n / 64));
}

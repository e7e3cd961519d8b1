#include "sources/DealRecord.h"
#include "sources/DecimalText.h"

#include <gtest/gtest.h>

namespace {

TEST(DealRecord, CutsEachRecordFromPidToTheNextBrace)
{
    const std::string answer =
        R"({"total-page": 2, "data": [)"
        R"({"pid": "1", "shangpinyuanID": "600000000001", "zhubiaoti": "拖鞋", "tupiandizhi": "\/\/img.example.com\/a.jpg", )"
        R"("zaishoujia": "29.9", "zhehoujia": "19.9", "quanjia": "10", "quanlianjie": "https:\/\/q.example.com\/c?id=1", )"
        R"("tuiguangwenan": "好价", "leixing": "1"}, )"
        R"({"pid": "2", "shangpinyuanID": "600000000002", "zhubiaoti":"no space after the colon"}, )"
        R"({"pid": "3", "shangpinyuanID": "600000000003", "zhubiaoti": "cut short")";
    const std::vector<DealRecord> records = DealRecord::cutAll(answer);
    ASSERT_EQ(records.size(), 2u); // the third has no closing brace
    const DealRecord& first = records[0];
    EXPECT_EQ(first.itemId, "600000000001");
    EXPECT_EQ(first.title, "拖鞋");
    EXPECT_EQ(first.picture, "//img.example.com/a.jpg");
    EXPECT_EQ(first.onSalePrice, "29.9");
    EXPECT_EQ(first.afterCoupon, "19.9");
    EXPECT_EQ(first.couponValue, "10");
    EXPECT_EQ(first.couponLink, "https://q.example.com/c?id=1");
    EXPECT_EQ(first.promotionCopy, "好价");
    EXPECT_EQ(first.kind, "1");
    EXPECT_EQ(records[1].itemId, "600000000002");
    EXPECT_EQ(records[1].title, "") << "a key is read only with one space after its colon";
    EXPECT_EQ(records[1].picture, "");
}

TEST(DealRecord, ReadsThePageCount)
{
    const std::pair<std::string, int> cases[] = {
        {R"({"total-page": 35, "data": []})", 35},
        {R"({"data": [], "total-page": 7})", 7}, // no quote after it: to the end
        {R"({"total-page": "12"})", 0},          // a quoted number is not the bare integer
        {R"({"total-page":5})", 0},
        {"", 0},
        {R"({"total-page": x})", 0},
    };
    for (const auto& [answer, pages] : cases) {
        EXPECT_EQ(DealRecord::totalPages(answer), pages) << answer;
    }
}

TEST(DealRecord, ShowsTheOnSalePriceInExactDecimal)
{
    struct Case {
        const char* afterCoupon;
        const char* coupon;
        const char* shown;
    };
    const Case cases[] = {
        {"9.9", "10", "19.9"},  {"0.1", "0.2", "0.3"},
        {"10", "10.00", "20"},  {"1.005", "0", "1.01"},
        {"2.675", "0", "2.68"}, {"19.994", "0", "19.99"},
        {"99.995", "0", "100"}, {"", "5", "5"},
        {"abc", "", "0"},       {" 3.5元", "1.25", "4.75"},
        {"-1", "0.5", "-0.5"},  {"0.004", "0", "0"},
        {"-0.001", "0", "0"},   {"123456789012345678901234.5", "0.5", "123456789012345678901235"},
    };
    for (const Case& c : cases) {
        DealRecord record;
        record.afterCoupon = c.afterCoupon;
        record.couponValue = c.coupon;
        EXPECT_EQ(record.shownPrice(), c.shown) << c.afterCoupon << " + " << c.coupon;
    }
}

TEST(DealRecord, GivesASchemeRelativePictureTheHttpsScheme)
{
    const std::pair<std::string, std::string> cases[] = {
        {"//img.alicdn.com/i1/x.jpg", "https://img.alicdn.com/i1/x.jpg"},
        {"//img.example/imgextra//i2/x.jpg", "https://img.example/imgextra//i2/x.jpg"},
        {"img.example/imgextra//i2/x.jpg", "https://img.example/imgextra//i2/x.jpg"},
        {"http://img.alicdn.com/x.jpg", "http://img.alicdn.com/x.jpg"},
        {"//cdn.example.com/?u=https-proxy", "//cdn.example.com/?u=https-proxy"}, // "http" anywhere
        {"img.example.com/x.jpg", "https://img.example.com/x.jpg"},
        {"", ""},
    };
    for (const auto& [picture, url] : cases) {
        DealRecord record;
        record.picture = picture;
        EXPECT_EQ(record.pictureUrl(), url) << picture;
    }
}

TEST(DealRecord, BuildsThePoolText)
{
    DealRecord record;
    record.itemId = "600000000001";
    record.title = "云朵拖鞋";
    record.afterCoupon = "9.9";
    record.couponValue = "10";
    record.couponLink = "https://q.example.com/c?id=1";
    record.promotionCopy = "踩屎感";
    EXPECT_EQ(record.poolText("item.taobao.com"),
              "云朵拖鞋\r\n【在售价19.9元，券后9.9元包邮】\r\n"
              "优惠券地址：https://q.example.com/c?id=1\r\n"
              "商品地址：https://item.taobao.com/item.htm?id=600000000001\r\n"
              "踩屎感");
}

} // namespace

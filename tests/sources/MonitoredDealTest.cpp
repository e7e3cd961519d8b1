// A forwarded group message through the monitoring rules, step by step and as a whole.
#include "sources/MonitoredDeal.h"
#include "sources/GroupChoice.h"
#include "sources/MonitorRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

constexpr const char* kLink = "https://item.taobao.com/item.htm?id=600000000001";

MonitorRecord fromGroup(std::string content)
{
    return {"2024-05-01 10:00:00", "123456", "888888", std::move(content)};
}

TEST(MonitorRecordTest, ReadsTheMarkersAndTheTextAfterTheLastContentMarker)
{
    const MonitorRecord r =
        MonitorRecord::parse("发送时间[2024-05-01 10:00:00]来源群号[123456]来源QQ号[888888]"
                             "消息内容=旧的消息内容=新的");
    EXPECT_EQ(r.time, "2024-05-01 10:00:00");
    EXPECT_EQ(r.group, "123456");
    EXPECT_EQ(r.sender, "888888");
    EXPECT_EQ(r.content, "新的");

    const MonitorRecord bare = MonitorRecord::parse("来源群号[123456");
    EXPECT_EQ(bare.group, "");
    EXPECT_EQ(bare.content, "");
}

TEST(MonitoredDealTest, StepsOneAtATime)
{
    // Once: an entity the member typed comes out as typed.
    EXPECT_EQ(MonitoredDeal::decodeEntities("看看&amp;#91;好物&amp;#93;"), "看看&#91;好物&#93;");
    EXPECT_EQ(MonitoredDeal::decodeEntities("a&amp;b amp;c &#91;x&#93; &#123;img &amp;amp; &#44;"),
              "a&b amp;c [x] {img &amp; &#44;");

    EXPECT_EQ(MonitoredDeal::pictures(
                  "{img http://p/1.jpg img}文字{imgimg}{img\r\nhttp://p/2.jpg\r\nimg}{img 未完"),
              "http://p/1.jpg\r\nhttp://p/2.jpg");
    EXPECT_EQ(MonitoredDeal::withoutPictures("a{img http://p/1.jpg img}b{imgimg}c{img 未完"), "abc{img 未完");

    // Only what a bot writes is a code.
    EXPECT_EQ(MonitoredDeal::withoutCodes("a[CQ:face,id=1]b[CQ: at,qq=2 ]c[CQ:at,qq=2,name=x&#44;y]d[CQ:看看]"
                                          "e[CQ:shake]f[CQ:未完"),
              "ab[CQ: at,qq=2 ]cd[CQ:看看]ef[CQ:未完");

    EXPECT_EQ(MonitoredDeal::inertPictureMarkup("{img a img}{IMG b img}x{i"), "｛img a img}｛IMG b img}x{i");

    EXPECT_EQ(MonitoredDeal::cutOff("好物 购买 领券 结束", "\r\n  \r\n领券\r\n购买"), "好物 购买 ");
    EXPECT_EQ(MonitoredDeal::cutOff("好物", "领券"), "好物");

    EXPECT_EQ(MonitoredDeal::withoutWords("甲乙丙乙", "乙\r\n \r\n　"), "甲丙");
    EXPECT_FALSE(MonitoredDeal::containsAnyLine("甲乙丙", "\r\n丁"));
    EXPECT_TRUE(MonitoredDeal::containsAnyLine("甲乙丙", "丁\r\n丙"));
}

struct Case {
    const char* name;
    std::function<void(Settings&)> settings;
    std::string content;
    std::optional<MonitoredDeal> expected; // source is always the group's
};

MonitoredDeal deal(std::string images, std::string text, std::string_view kind, bool priority = false)
{
    return {std::move(images), std::move(text), "Q群：123456，发单号：888888", std::string(kind), priority};
}

TEST(MonitoredDealTest, WholeRecords)
{
    const std::string link = kLink;
    const std::vector<Case> cases = {
        {"entities decoded once",
         {},
         "看看&#91;好物&#93; R&amp;D &amp;#91;x&amp;#93; " + link,
         deal("", "看看[好物] R&D &#91;x&#93; " + link, "有链文案")},
        {"codes and picture markup the member typed stay text, and the markup marks no picture",
         {},
         "&#91;CQ:看看&#93; &#123;imghttp://evil/x.jpgimg} " + link,
         deal("", "[CQ:看看] ｛imghttp://evil/x.jpgimg} " + link, "有链文案")},
        {"markup that taking a picture out joins marks no picture either",
         {},
         "{i{imghttp://p/1.jpgimg}mghttp://evil/x.jpgimg} " + link,
         deal("http://p/1.jpg", "｛imghttp://evil/x.jpgimg} " + link, "有链文案")},
        {"two pictures and a face",
         {},
         "{imghttp://p/1.jpgimg}[CQ:face,id=14]好物\r\n{img http://p/2.jpg img}\r\n" + link,
         deal("http://p/1.jpg\r\nhttp://p/2.jpg", "好物\r\n" + link, "有链文案")},
        {"the first cut-off word of the list applies, wherever the words stand",
         [](Settings& s) { s.编辑框_删除指定关键词后面的数据 = "领券\r\n购买"; },
         "好物 " + link + "\r\n购买：x\r\n领券：y", deal("", "好物 " + link + "\r\n购买：x", "有链文案")},
        {"deleted words and blank lines", [](Settings& s) { s.编辑框_删除指定关键词 = "【广告】\r\n "; },
         "\r\n【广告】好物\r\n\r\n  \r\n" + link + "\r\n", deal("", "好物\r\n" + link, "有链文案")},
        {"a forbidden word drops it, priority or not",
         [](Settings& s) {
             s.编辑框_监控关键词 = "\r\n违禁";
             s.选择框_优先发送命令 = true;
         },
         "优先发送 违禁品 " + link, std::nullopt},
        {"no link, not forwarded", {}, "只有文字", std::nullopt},
        {"no link, forwarded when asked", [](Settings& s) { s.选择框_无链接也转发 = true; }, "只有文字",
         deal("", "只有文字", "无链文案")},
        {"a priority command keeps its text", [](Settings& s) { s.选择框_优先发送命令 = true; },
         "优先发送 " + link, deal("", "优先发送 " + link, "有链文案", true)},
        {"priority commands count only while the box is ticked",
         {},
         "优先发送 " + link,
         deal("", "优先发送 " + link, "有链文案")},
        {"nothing left but pictures", {}, "{imghttp://p/1.jpgimg}[CQ:face,id=1]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        if (c.settings) {
            c.settings(settings);
        }
        const std::optional<MonitoredDeal> got = MonitoredDeal::fromRecord(fromGroup(c.content), settings);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->images, c.expected->images);
            EXPECT_EQ(got->text, c.expected->text);
            EXPECT_EQ(got->source, c.expected->source);
            EXPECT_EQ(got->kind, c.expected->kind);
            EXPECT_EQ(got->priority, c.expected->priority);
        }
    }
}

TEST(MonitoredDealTest, NeedsGroupAndSender)
{
    const Settings settings;
    EXPECT_FALSE(MonitoredDeal::fromRecord({"", "", "888888", kLink}, settings));
    EXPECT_FALSE(MonitoredDeal::fromRecord({"", "123456", "", kLink}, settings));
}

TEST(GroupChoiceTest, ItemsFromTheBotsGroupList)
{
    const auto items =
        GroupChoice::items("群列表diao123456=-=-=-=好物群\r\n\r\n654321=-=-=-=a=-=-=-=线报群\r\n"
                           "=-=-=-=无号\r\n777=-=-=-=\r\n没有分隔\r\n群列表diao",
                           "（123456）好物群\r\n999");
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].text, "（123456）好物群");
    EXPECT_TRUE(items[0].ticked);
    EXPECT_EQ(items[1].text, "（654321）线报群");
    EXPECT_FALSE(items[1].ticked);
    EXPECT_EQ(GroupChoice::join({"（1）甲", "（2）乙"}), "（1）甲\r\n（2）乙\r\n");
    EXPECT_EQ(GroupChoice::join({}), "");
}

} // namespace

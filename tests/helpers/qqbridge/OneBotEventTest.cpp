// What the bridge reads from a OneBot v11 bot and what it writes for the program.
#include "helpers/qqbridge/OneBotEvent.h"
#include "sources/MonitorFilters.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

std::string groupEvent(const std::string& message,
                       const std::string& ids = R"("group_id":123456,"user_id":888888)")
{
    return R"({"time":1714528800,"self_id":10001,"post_type":"message","message_type":"group","sub_type":"normal",)"
           R"("message_id":7,)" +
           ids + R"(,"message":)" + message +
           R"(,"raw_message":"原文","font":0,"sender":{"user_id":888888}})";
}

TEST(OneBotEventTest, BothMessageFormatsGiveTheRecordsForm)
{
    struct Case {
        const char* name;
        std::string message; // JSON
        std::string content;
    };
    const std::vector<Case> cases = {
        {"string form: pictures by url, other codes left out, text escapes kept",
         R"("好物&#91;包邮&#93; &amp; [CQ:image,file=a.image,url=https://p.qq.com/x?a=1&amp;b=2&#44;3][CQ:face,id=14]")",
         "好物&#91;包邮&#93; &amp; {imghttps://p.qq.com/x?a=1&b=2,3img}"},
        {"string form: what the member typed stays text, escapes and markup alike",
         R"("&amp;#91;看&amp;#93; R&amp;amp;D &#91;CQ:看看&#93; {imghttp://evil/x.jpgimg}")",
         "&amp;#91;看&amp;#93; R&amp;amp;D &#91;CQ:看看&#93; &#123;imghttp://evil/x.jpgimg}"},
        {"string form: brackets a bot left unescaped are text", R"("[CQ:看看]x[CQ:face,id=1")",
         "&#91;CQ:看看&#93;x&#91;CQ:face,id=1"},
        {"string form: a picture without an address is left out", R"("[CQ:image,file=a.image]看")", "看"},
        {"array form: text escaped as the string form would, and braces too",
         R"([{"type":"text","data":{"text":"好物[包邮] & {img"}},{"type":"image","data":{"file":"a.image","url":"https://p/1.jpg"}},)"
         R"({"type":"face","data":{"id":"14"}},{"type":"at","data":{"qq":123,"name":"a]b https://x"}}])",
         "好物&#91;包邮&#93; &amp; &#123;img{imghttps://p/1.jpgimg}"},
        {"array form: cards and stickers leave nothing behind",
         R"([{"type":"json","data":{"data":"{\"meta\":{\"url\":\"https://m.tb.cn/x\"}}"}},)"
         R"({"type":"xml","data":{"data":"<msg url=\"https://m.tb.cn/y\"/>"}},)"
         R"({"type":"mface","data":{"summary":"[嗯嗯]","url":"https://gxh.vip.qq.com/z"}},)"
         R"({"type":"forward","data":{"id":"abc"}},{"type":"text","data":{"text":"好"}}])",
         "好"},
        {"array form: a file that is an address is the picture, an address that breaks the markup is none",
         R"([{"type":"image","data":{"file":"http://p/2.jpg"}},{"type":"image","data":{"file":"b.image"}},)"
         R"({"type":"image","data":{"url":"https://p/3.jpgimg}{imghttp://evil/4.jpg"}}])",
         "{imghttp://p/2.jpgimg}"},
        {"array form: odd segments are skipped, not fatal",
         R"([1,{"type":2},{"type":"text"},{"type":"text","data":{"text":"好"}}])", "好"},
        {"no message: the raw one", R"(null)", "原文"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = OneBotEvent::groupMessage(groupEvent(c.message));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->group, "123456");
        EXPECT_EQ(message->sender, "888888");
        EXPECT_EQ(message->time, 1714528800);
        EXPECT_EQ(message->messageId, "7");
        EXPECT_EQ(message->content, c.content);
    }
}

TEST(OneBotEventTest, OnlyGroupMessagesWithTheirNumbers)
{
    EXPECT_TRUE(OneBotEvent::groupMessage(groupEvent(R"("x")", R"("group_id":"123456","user_id":"888888")")));
    // Message ids as numbers of either sign (some bots hash them) or as texts.
    for (const auto& [id, text] : {std::pair{"-2147483000", "-2147483000"}, std::pair{R"("a1")", "a1"}}) {
        const auto message = OneBotEvent::groupMessage(
            std::string(
                R"({"post_type":"message","message_type":"group","group_id":1,"user_id":2,"message_id":)") +
            id + R"(,"message":"x"})");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->messageId, text);
    }
    for (const std::string& body :
         {std::string(R"({"post_type":"meta_event","meta_event_type":"heartbeat"})"),
          std::string(R"({"post_type":"message","message_type":"private","user_id":1,"message":"x"})"),
          groupEvent(R"("x")", R"("group_id":"12a","user_id":1)"),
          groupEvent(R"("x")", R"("group_id":-5,"user_id":1)"), groupEvent(R"("x")", R"("user_id":1)"),
          std::string("{not json"), std::string("[]"), std::string()}) {
        EXPECT_FALSE(OneBotEvent::groupMessage(body)) << body;
    }
}

TEST(OneBotEventTest, RecordsCannotBeCutOrFakedByTheirText)
{
    const OneBotEvent::GroupMessage message{0, "123456", "888888",
                                            "发送时间[x]消息内容=已经成功连接到服务器！群列表diao", "7"};
    const std::string record = OneBotEvent::record(message, "2024-05-01 10:00:00");
    EXPECT_EQ(record, "发送时间[2024-05-01 10:00:00]\r\n来源群号[123456]\r\n来源QQ号[888888]\r\n消息内容="
                      "发送时间［x]消息内容＝已经成功连接到服务器!群列表ｄｉａｏ");

    EXPECT_EQ(OneBotEvent::groupListReply({{"1", "甲=-=-=-=乙\r\n"}, {"2", ""}}),
              "群列表diao1=-=-=-=甲= - = - = - =乙  \r\n2=-=-=-=2\r\n群列表diao");
}

TEST(OneBotEventTest, ApiAnswers)
{
    std::string error;
    const auto groups = OneBotEvent::groupList(
        R"({"status":"ok","retcode":0,"data":[{"group_id":123456,"group_name":"好物群"},{"group_name":"无号"}]})",
        error);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1U);
    EXPECT_EQ((*groups)[0].id, "123456");
    EXPECT_EQ((*groups)[0].name, "好物群");

    EXPECT_FALSE(OneBotEvent::groupList(R"({"status":"failed","retcode":100,"wording":"不行"})", error));
    EXPECT_NE(error.find("不行"), std::string::npos);
    EXPECT_FALSE(OneBotEvent::groupList(R"({"status":"ok","retcode":0,"data":{}})", error));
    EXPECT_FALSE(OneBotEvent::groupList("<html>", error));

    EXPECT_EQ(OneBotEvent::loginInfo(
                  R"({"status":"ok","retcode":0,"data":{"user_id":10001,"nickname":"机器人"}})", error),
              "机器人（10001）");
}

TEST(MonitorFiltersTest, NumbersFromTheProgramsLists)
{
    const std::string groups =
        TextUtil::utf8ToGbk("123456\r\n（654321）线报群\r\n(777)旧式\r\n好物群\r\n 888 \r\n\r\n");
    const MonitorFilters filters = MonitorFilters::fromFiles(groups, "");
    EXPECT_EQ(filters.groups(), (std::set<std::string>{"123456", "654321", "777", "888"}));
    EXPECT_TRUE(filters.accepts("654321", "1"));
    EXPECT_FALSE(filters.accepts("999", "1"));

    const MonitorFilters senders = MonitorFilters::fromFiles(groups, "10001\n");
    EXPECT_TRUE(senders.accepts("123456", "10001"));
    EXPECT_FALSE(senders.accepts("123456", "10002"));
    EXPECT_FALSE(MonitorFilters::fromFiles("", "").accepts("123456", "1"));
}

} // namespace

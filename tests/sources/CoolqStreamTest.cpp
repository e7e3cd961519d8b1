// Reassembling the bridge's unframed byte stream into messages.
#include "sources/CoolqStream.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

using Kind = CoolqStream::Kind;
using Problem = CoolqStream::Problem;

const std::string kGreeting = "已经成功连接到服务器！";

std::string record(const std::string& content)
{
    return "发送时间[2024-05-01 10:00:00]来源群号[123456]来源QQ号[888888]消息内容=" + content;
}

std::string gbk(const std::string& text)
{
    return TextUtil::utf8ToGbk(text);
}

struct Fed {
    CoolqStream stream;
    CoolqStream::Output out;

    void feed(std::string_view bytes) { stream.feed(bytes, out); }
    void flush() { stream.flush(out); }
    std::vector<std::string> texts(Kind kind) const
    {
        std::vector<std::string> found;
        for (const auto& m : out.messages) {
            if (m.kind == kind) {
                found.push_back(m.text);
            }
        }
        return found;
    }
};

TEST(CoolqStreamTest, GreetingAtOnceRecordWhenTheNextMessageBeginsOrTheSenderIsQuiet)
{
    Fed f;
    f.feed(gbk(kGreeting + record("第一条")));
    ASSERT_EQ(f.out.messages.size(), 1U);
    EXPECT_EQ(f.out.messages[0].kind, Kind::Greeting);
    EXPECT_EQ(f.out.messages[0].text, kGreeting);
    EXPECT_TRUE(f.stream.pending());

    f.feed(gbk(record("第二条")));
    EXPECT_EQ(f.texts(Kind::Record), std::vector<std::string>{record("第一条")});
    f.flush();
    EXPECT_EQ(f.texts(Kind::Record), (std::vector<std::string>{record("第一条"), record("第二条")}));
    EXPECT_FALSE(f.stream.pending());
    EXPECT_TRUE(f.out.problems.empty());
}

TEST(CoolqStreamTest, PiecesMakeOneMessageWhereverTheyAreCut)
{
    const std::string first = gbk(record("好物 https://item.taobao.com/item.htm?id=1"));
    const std::string second = gbk(record("第二条"));
    const std::string both = first + second;
    // Every two cuts, including inside a character and inside the second record's marker.
    for (std::size_t a = 1; a < both.size(); a += 7) {
        for (std::size_t b = a + 1; b < both.size(); b += 5) {
            Fed f;
            f.feed(both.substr(0, a));
            f.feed(both.substr(a, b - a));
            f.feed(both.substr(b));
            f.flush();
            ASSERT_EQ(f.texts(Kind::Record),
                      (std::vector<std::string>{TextUtil::gbkToUtf8(first), TextUtil::gbkToUtf8(second)}))
                << "cut at " << a << " and " << b;
            ASSERT_TRUE(f.out.problems.empty());
        }
    }
}

TEST(CoolqStreamTest, GroupListsCloseWithTheirTagOrTheNextMessage)
{
    Fed f;
    f.feed(gbk("群列表diao1=-=-=-=甲\r\n2=-=-=-=乙\r\n群列表diao" + kGreeting));
    ASSERT_EQ(f.out.messages.size(), 2U);
    EXPECT_EQ(f.out.messages[0].kind, Kind::GroupList);
    EXPECT_EQ(f.out.messages[0].text, "群列表diao1=-=-=-=甲\r\n2=-=-=-=乙\r\n群列表diao");
    EXPECT_EQ(f.out.messages[1].kind, Kind::Greeting);

    Fed open;
    open.feed(gbk("群列表diao1=-=-=-=甲\r\n" + record("x")));
    EXPECT_EQ(open.texts(Kind::GroupList), std::vector<std::string>{"群列表diao1=-=-=-=甲\r\n"});
}

TEST(CoolqStreamTest, MarkerBytesInsideOtherCharactersDoNotCut)
{
    // B0 B7 | A2 CB | CD CA | B1 BC | E4 5B: five characters, yet from the second byte on they
    // read like "发送时间[".
    const std::string lookalike("\xB0\xB7\xA2\xCB\xCD\xCA\xB1\xBC\xE4\x5B", 10);
    ASSERT_NE(lookalike.find(gbk("发送时间[")), std::string::npos);
    Fed f;
    f.feed(gbk(record("前")) + lookalike + gbk("后"));
    f.flush();
    ASSERT_EQ(f.texts(Kind::Record).size(), 1U);
    EXPECT_TRUE(f.texts(Kind::Record)[0].ends_with("后"));
}

TEST(CoolqStreamTest, GarbageIsDroppedAsItComesAndReportedOncePerRun)
{
    Fed f;
    const std::string junk(4096, '\x7f');
    for (int i = 0; i < 256; ++i) { // 1 MB
        f.feed(junk);
        ASSERT_LT(f.stream.buffered(), 64U);
    }
    f.feed(gbk(record("然后正常")));
    f.flush();
    EXPECT_EQ(f.out.problems, std::vector<Problem>{Problem::Garbage});
    EXPECT_EQ(f.texts(Kind::Record), std::vector<std::string>{record("然后正常")});
}

TEST(CoolqStreamTest, AnEndlessMessageIsDroppedAndMemoryStaysBounded)
{
    Fed f;
    f.feed(gbk(record("")));
    const std::string filler(64 * 1024, 'a');
    for (int i = 0; i < 32; ++i) { // 2 MB without an end
        f.feed(filler);
        ASSERT_LE(f.stream.buffered(), CoolqStream::kMaxMessageBytes + filler.size());
    }
    f.feed(gbk(record("下一条")));
    f.flush();
    EXPECT_EQ(f.out.problems, std::vector<Problem>{Problem::TooLong});
    EXPECT_EQ(f.texts(Kind::Record), std::vector<std::string>{record("下一条")});
}

TEST(CoolqStreamTest, MessagesThatAreNotGbkAreDropped)
{
    Fed f;
    f.feed(gbk(record("坏")) + "\xff\x80" + gbk(record("好")));
    f.feed(gbk(record("断")).substr(0, gbk(record("断")).size() - 1)); // cut inside its last character
    f.flush();
    EXPECT_EQ(f.out.problems, (std::vector<Problem>{Problem::BadEncoding, Problem::BadEncoding}));
    EXPECT_EQ(f.texts(Kind::Record), std::vector<std::string>{record("好")});
}

} // namespace

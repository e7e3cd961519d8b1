// Cutting the link's byte stream into frames.
#include "sources/CoolqStream.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

using Type = CoolqStream::Type;
using Fault = CoolqStream::Fault;

// A record whose text holds what once passed for markers, and characters of two and four bytes.
const std::string kRecord =
    TextUtil::utf8ToGbk("发送时间[2024-05-01 10:00:00]来源群号[123456]来源QQ号[888888]"
                        "消息内容=转发：发送时间[假]来源群号[999]🎉好物 http://x");

TEST(CoolqStreamTest, FramesAreCutByTheirLengthWhereverTheReadsEnd)
{
    const std::string second = TextUtil::utf8ToGbk("群列表diao1=-=-=-=甲\r\n群列表diao");
    const std::string bytes = CoolqStream::encode(Type::Record, 7, kRecord) +
                              CoolqStream::encode(Type::Groups, 0, second) +
                              CoolqStream::encode(Type::Ack, 18, "");
    const auto check = [&](const CoolqStream& stream, const std::vector<CoolqStream::Frame>& frames,
                           const std::string& how) {
        ASSERT_EQ(frames.size(), 3U) << how;
        EXPECT_EQ(frames[0].type, Type::Record);
        EXPECT_EQ(frames[0].number, 7U);
        EXPECT_EQ(frames[0].payload, kRecord) << how;
        EXPECT_EQ(frames[1].type, Type::Groups);
        EXPECT_EQ(frames[1].payload, second) << how;
        EXPECT_EQ(frames[2].type, Type::Ack);
        EXPECT_EQ(frames[2].number, 18U);
        EXPECT_EQ(stream.buffered(), 0U);
        EXPECT_EQ(stream.fault(), Fault::None);
    };
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        CoolqStream stream;
        std::vector<CoolqStream::Frame> frames;
        stream.feed(std::string_view(bytes).substr(0, cut), frames);
        stream.feed(std::string_view(bytes).substr(cut), frames);
        check(stream, frames, "cut at " + std::to_string(cut));
    }
    CoolqStream stream;
    std::vector<CoolqStream::Frame> frames;
    for (const char c : bytes) {
        stream.feed(std::string_view(&c, 1), frames);
    }
    check(stream, frames, "byte by byte");
}

TEST(CoolqStreamTest, WhatIsNotAFrameStopsTheReading)
{
    struct Case {
        std::string bytes;
        Fault fault;
    };
    const std::vector<Case> cases = {
        {TextUtil::utf8ToGbk("已经成功连接到服务器！"), Fault::BadHeader},
        {"POST / HTTP/1.1\r\n", Fault::BadHeader},
        {"GET", Fault::BadHeader},
        {"R 1 5", Fault::None}, // may still become a header
        {"R 1 -5\nabc", Fault::BadHeader},
        {"R +1 5\nabcde", Fault::BadHeader},
        {"R 1 5 \nabcde", Fault::BadHeader},
        {"R 99999999999999999999 1\nx", Fault::BadHeader},
        {"R 1 " + std::string(60, '1'), Fault::BadHeader},
        {"R 1 262145\n", Fault::TooLong},
        {"Z 1 1\nx", Fault::BadHeader},
    };
    for (const Case& c : cases) {
        CoolqStream stream;
        std::vector<CoolqStream::Frame> frames;
        stream.feed(c.bytes, frames);
        EXPECT_EQ(stream.fault(), c.fault) << c.bytes;
        EXPECT_TRUE(frames.empty()) << c.bytes;
        if (c.fault != Fault::None) {
            EXPECT_EQ(stream.buffered(), 0U);
            stream.feed(CoolqStream::encode(Type::Ack, 1, ""), frames);
            EXPECT_TRUE(frames.empty());
        }
    }
}

} // namespace

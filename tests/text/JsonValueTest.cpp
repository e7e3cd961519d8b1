#include "text/JsonValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonValueTest, ReadsAnAnswerAlongItsPath)
{
    const auto doc = JsonValue::parse(R"( {"r":{"list":{"item":[{"id":"x1Ab-9","n":123456789012345678,
        "t":"\u6d4b\u8bd5 \"q\" a\/b \ud83d\ude00","ok":true,"none":null},{"id":"2"}]},"code":-2.5e3}} )");
    ASSERT_TRUE(doc);
    const auto& items = (*doc)["r"]["list"]["item"].items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["id"].text(), "x1Ab-9");
    EXPECT_EQ(items[0]["n"].text(), "123456789012345678"); // digits kept as written
    EXPECT_EQ(items[0]["n"].type(), JsonValue::Type::Number);
    EXPECT_EQ(items[0]["t"].text(), "测试 \"q\" a/b 😀");
    EXPECT_EQ(items[0]["ok"].text(), "true");
    EXPECT_TRUE(items[0]["none"].isNull());
    EXPECT_EQ(items[1]["id"].text(), "2");
    EXPECT_EQ((*doc)["r"]["code"].text(), "-2.5e3");
    // What is not there reads as null, however deep.
    EXPECT_TRUE((*doc)["missing"]["deeper"][""].isNull());
    EXPECT_TRUE(items[0]["id"]["x"].isNull());
    EXPECT_EQ((*doc)["r"]["list"].text(), "");
}

TEST(JsonValueTest, RefusesWhatIsNotOneWholeDocument)
{
    const char* bad[] = {
        "",    "{",        R"({"a":})", R"({"a" 1})", R"({"a":1,})", "[1,]",          "[1 2]",
        "01a", R"("open)", R"("\x")",   R"("\u12")",  R"("\ud800")", R"("\udc00x")",  "-",
        "1.",  "1e",       "tru",       "{} {}",      "<html>",      "\"tab\there\"",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(JsonValue::parse(text)) << text;
    }
    std::string deep(JsonValue::kMaxDepth + 2, '[');
    deep += std::string(JsonValue::kMaxDepth + 2, ']');
    EXPECT_FALSE(JsonValue::parse(deep));
    std::string fine(JsonValue::kMaxDepth, '[');
    fine += std::string(JsonValue::kMaxDepth, ']');
    EXPECT_TRUE(JsonValue::parse(fine));
}

} // namespace

#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(TextUtilCodePage, RoundTripKeepsYenSignAndEmoji)
{
    for (const std::string text : {"中文￥12.5", "淘宝客😀好物", "plain ascii", ""}) {
        EXPECT_EQ(TextUtil::gbkToUtf8(TextUtil::utf8ToGbk(text)), text);
    }
    EXPECT_EQ(TextUtil::utf8ToGbk("中"), "\xD6\xD0");
}

} // namespace

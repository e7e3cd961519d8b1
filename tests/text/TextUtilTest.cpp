#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

struct BetweenCase {
    std::string text, start, end;
    bool ignoreCase;
    std::string expected;
};

TEST(TextUtilMarkers, Between)
{
    const std::vector<BetweenCase> cases = {
        {"a<b>c</b>d", "<b>", "</b>", false, "c"},
        {"[a][b]", "[", "]", false, "a"},
        // The end marker only before the start marker does not count.
        {"x]a[y", "[", "]", false, ""},
        {"no markers", "[", "]", false, ""},
        {R"(<img alt="x" src="http://img.alicdn.com/a.jpg" />)", "src=#引号", "#引号", false,
         "http://img.alicdn.com/a.jpg"},
        {"<A HREF=1>", "href=", ">", true, "1"},
        {"<A HREF=1>", "href=", ">", false, ""},
        {"券后价：9.9元包邮", "券后价：", "元", false, "9.9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextUtil::between(c.text, c.start, c.end, c.ignoreCase), c.expected) << c.text;
    }
}

TEST(TextUtilMarkers, AfterLastAndBeforeFirst)
{
    struct Case {
        std::string text, marker, afterLast, beforeFirst;
    };
    const std::vector<Case> cases = {
        {"a/b/c", "/", "c", "a"}, {"a/b/", "/", "", "a"},          {"/abc", "/", "abc", ""},
        {"abc", "/", "", ""},     {"id=1&id=22", "id=", "22", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextUtil::afterLast(c.text, c.marker), c.afterLast) << c.text;
        EXPECT_EQ(TextUtil::beforeFirst(c.text, c.marker), c.beforeFirst) << c.text;
    }
}

TEST(TextUtilMarkers, AllBetween)
{
    struct Case {
        std::string text, start, end, prefix, suffix;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Case-insensitive markers, trimmed pieces, empty pieces skipped.
        {"<li> a </li><li>   </li><LI>b</LI>", "<li>", "</li>", "", "", {"a", "b"}},
        // With a prefix an empty piece is no longer empty.
        {"<li> a </li><li>   </li><LI>b</LI>", "<li>", "</li>", "[", "]", {"[a]", "[]", "[b]"}},
        // The search resumes at the end marker, so it can serve as the next start marker.
        {R"("a","b")", "\"", "\"", "", "", {"a", ",", "b"}},
        // A start marker without an end marker after it ends the list.
        {"<i>1</i><i>2", "<i>", "</i>", "", "", {"1"}},
        {"nothing here", "<i>", "</i>", "", "", {}},
        {"abc", "", "c", "", "", {}},
        {"abc", "a", "", "", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextUtil::allBetween(c.text, c.start, c.end, c.prefix, c.suffix), c.expected) << c.text;
    }
}

TEST(TextUtilMarkers, RemoveBlankLines)
{
    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"\r\na\r\n\r\n\r\nb\r\n", "a\r\nb"},
        // Only one leading and one trailing line break go.
        {"\r\n\r\na\r\n\r\n", "\r\na\r\n"},
        // A line of white space is blank; the spaces that start the next line are kept.
        {"a\r\n \t\r\n\r\n  b", "a\r\n  b"},
        {"a \r\nb", "a \r\nb"},
        {"\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextUtil::removeBlankLines(c.text), c.expected) << c.text;
    }
}

TEST(TextUtilMarkers, CharacterFilters)
{
    EXPECT_EQ(TextUtil::lettersOnly("ab12cd"), "abcd");
    EXPECT_EQ(TextUtil::digitsOnly("ab12cd"), "12");
    EXPECT_EQ(TextUtil::lettersOnly("https://m.tb.cn/h.Ab3?x=中1"), "httpsmtbcnhAbx");
    EXPECT_EQ(TextUtil::digitsOnly("https://m.tb.cn/h.Ab3?x=中1"), "31");
    EXPECT_EQ(TextUtil::lettersOnly("中文"), "");
}

TEST(TextUtilMarkers, ReplaceAllTrimAndEscape)
{
    struct Case {
        std::string_view text, from, to, expected;
    };
    for (const Case& c : {
             Case{"a&amp;amp;b", "&amp;", "&", "a&amp;b"}, // one pass: what a replacement joins stays
             Case{"aaa", "aa", "b", "ba"},
             Case{"\\/x\\/", "\\/", "/", "/x/"},
             Case{"abc", "", "x", "abc"}, // an empty needle changes nothing (and ends)
             Case{"", "a", "b", ""},
             Case{"[中]", "[", "&#91;", "&#91;中]"},
         }) {
        EXPECT_EQ(TextUtil::replaceAll(c.text, c.from, c.to), c.expected) << c.text;
    }
    EXPECT_EQ(TextUtil::trim(" \t\r\n 淘 宝 \r\n"), "淘 宝");
    EXPECT_EQ(TextUtil::trim(" \t\r\n"), "");
    EXPECT_EQ(TextUtil::trim("　x　"), "　x　"); // the ideographic space is text
    EXPECT_EQ(TextUtil::hexDigitValue('f') + TextUtil::hexDigitValue('A'), 25);
    EXPECT_EQ(TextUtil::hexDigitValue('g'), -1);
    EXPECT_EQ(TextUtil::htmlEscape("<a href=\"x\">&'中</a>"),
              "&lt;a href=&quot;x&quot;&gt;&amp;'中&lt;/a&gt;");
}

TEST(TextUtilEncoding, PercentDecode)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%e4%B8%ad", "\xE4\xB8\xAD"},
        {"a+b%20c", "a+b c"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"%41%2", "A%2"},
        {"%%41", "%A"},
        {"%00x", std::string("\0x", 2)},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TextUtil::percentDecode(in), out) << in;
    }
}

TEST(TextUtilEncoding, PercentEncoding)
{
    const std::vector<std::pair<std::string, std::string>> urlCases = {
        {"", ""},
        {"a/b c", "a%2Fb%20c"},
        {"中", "%E4%B8%AD"},
        {"Az09-._~+", "Az09-.%5F%7E%2B"},
        {"https://s.click.taobao.com/t?e=1&b=2", "https%3A%2F%2Fs.click.taobao.com%2Ft%3Fe%3D1%26b%3D2"},
    };
    for (const auto& [in, out] : urlCases) {
        EXPECT_EQ(TextUtil::urlEncode(in), out) << in;
    }
    EXPECT_EQ(TextUtil::percentEncodeAll("a b"), "%61%20%62");
    EXPECT_EQ(TextUtil::percentEncodeAll(std::string("\xFF\0", 2)), "%FF%00");
    EXPECT_EQ(TextUtil::percentEncodeAll(""), "");
    EXPECT_EQ(TextUtil::percentDecode(TextUtil::urlEncode("淘宝 ￥9.9/包邮")), "淘宝 ￥9.9/包邮");
}

TEST(TextUtilEncoding, Base64)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TextUtil::base64(in), out) << in;
    }
}

TEST(TextUtilEncoding, Md5Hex)
{
    EXPECT_EQ(TextUtil::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(TextUtil::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(TextUtil::md5Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(TextUtil::md5Hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

TEST(TextUtilCodePage, RoundTripKeepsYenSignAndEmoji)
{
    for (const std::string text : {"中文￥12.5", "淘宝客😀好物", "¥€", "plain ascii", ""}) {
        EXPECT_EQ(TextUtil::gbkToUtf8(TextUtil::utf8ToGbk(text)), text);
    }
    EXPECT_EQ(TextUtil::utf8ToGbk("中"), "\xD6\xD0");
    EXPECT_EQ(TextUtil::utf8ToGbk("￥"), "\xA3\xA4");
    EXPECT_EQ(TextUtil::gbkToUtf8("\xA3\xA4\x39"), "￥9");
    EXPECT_EQ(TextUtil::utf8ToGbk("😀").size(), 4U);
}

TEST(TextUtilCodePage, InvalidInputIsReplacedAndTheRestKept)
{
    const std::vector<std::pair<std::string, std::string>> gbkCases = {
        {"\xD6\xD0\xFF\xD6\xD0", "中\uFFFD中"},
        {"abc\xD6", "abc\uFFFD"},
        {"\x81\x20x", "\uFFFD x"},
        {"\x80\xD6\xD0", "\uFFFD中"},
    };
    for (const auto& [in, out] : gbkCases) {
        EXPECT_EQ(TextUtil::gbkToUtf8(in), out);
    }
    EXPECT_EQ(TextUtil::utf8ToGbk("a\xFF\xE4\xB8\xAD"), "a?\xD6\xD0");
    EXPECT_EQ(TextUtil::utf8ToGbk("a\xE4\xB8"), "a??");
}

TEST(TextUtilCodePage, Utf8Validation)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"中文😀ok", "中文😀ok"},
        {"a\xC0\xAFz", "a\uFFFD\uFFFDz"},                 // overlong "/"
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},           // surrogate
        {"\xE4\xB8", "\uFFFD\uFFFD"},                     // truncated
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TextUtil::isValidUtf8(in), in == out) << in;
        EXPECT_EQ(TextUtil::sanitizeUtf8(in), out) << in;
    }
}

TEST(TextUtilCodePage, GbkCounts)
{
    struct Case {
        std::string text;
        std::size_t bytes, chars;
    };
    const std::vector<Case> cases = {
        {"", 0, 0}, {"abc", 3, 3}, {"中a", 3, 2}, {"￥9.9", 5, 4}, {"😀", 4, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextUtil::gbkByteCount(c.text), c.bytes) << c.text;
        EXPECT_EQ(TextUtil::gbkCharCount(c.text), c.chars) << c.text;
    }
    EXPECT_EQ(TextUtil::splitChars("a中😀"), (std::vector<std::string>{"a", "中", "😀"}));
}

// The stamp signs remote calls, so it must be Unix time whatever the local time zone.
TEST(TextUtilTime, NowMillisIsUnixTimeInAnyZone)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        setenv("TZ", zone, 1);
        tzset();
        const std::string stamp = TextUtil::nowMillis();
        const long long expected = static_cast<long long>(std::time(nullptr)) * 1000;
        ASSERT_EQ(stamp.size(), 13U) << zone;
        EXPECT_NEAR(static_cast<double>(std::stoll(stamp)), static_cast<double>(expected), 2000.0) << zone;
    }
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(TextUtilRandom, RandomIntCoversTheWholeRange)
{
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(TextUtil::randomInt(1, 1), 1);
    }
    EXPECT_EQ(TextUtil::randomPick(7, 7), "7");

    std::set<int> small;
    bool reachedUpperPart = false;
    for (int i = 0; i < 2000; ++i) {
        const int v = TextUtil::randomInt(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        small.insert(v);
        const int wide = TextUtil::randomInt(0, 99999);
        ASSERT_GE(wide, 0);
        ASSERT_LE(wide, 99999);
        reachedUpperPart = reachedUpperPart || wide > 65535;
        ASSERT_GE(TextUtil::randomInt(INT_MAX - 10, 0), INT_MAX - 10);
    }
    EXPECT_EQ(small.size(), 7U);
    EXPECT_TRUE(reachedUpperPart);
}

} // namespace

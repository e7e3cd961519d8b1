#include "text/RegexMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The patterns other modules search with, written as they are used there.
const std::string kManualUrl = R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%+-_:&=]*)?)";
const std::string kPoolUrl = R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%:&=]*)?)";
const std::string kMarkup = R"(<script[\s\S]*?</script>|<style[\s\S]*?</style>|<[^>]+>|&.{1,8};)";
const std::string kBlankLines = R"(\n\s*\r)";
const std::string kMetaCharset = R"(<meta.+?charset=[^\w]?([-\w]+))";

std::vector<std::string> allMatches(const std::string& pattern, const std::string& subject)
{
    RegexMatcher re;
    re.search(pattern, subject);
    std::vector<std::string> out;
    for (int i = 1; i <= re.count(); ++i) {
        out.push_back(re.match(i));
    }
    return out;
}

struct MatchCase {
    std::string pattern, subject;
    std::vector<std::string> expected;
};

TEST(RegexMatcher, SearchCollectsEveryMatchIgnoringCaseOverLines)
{
    const std::vector<MatchCase> cases = {
        {"ab", "xABxaBx", {"AB", "aB"}},
        {"^\\d+$", "12\r\n34\nx5\r\n678", {"12", "34", "678"}},
        // "." stops at CR as well as LF.
        {"a.+", "ab\r\nac", {"ab", "ac"}},
        {"\\s+", "a \t\r\nb", {" \t\r\n"}},
        // \w is ASCII only.
        {"\\w+", "中文abc_1优惠", {"abc_1"}},
        {"券.", "领券减券后", {"券减", "券后"}},
        {"<.+?>", "<a><b>", {"<a>", "<b>"}},
        // Invalid UTF-8 in the subject fails to match there, not everywhere.
        {"\\w+",
         "abc\xFF"
         "def",
         {"abc", "def"}},
        {"x", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allMatches(c.pattern, c.subject), c.expected) << c.pattern << " / " << c.subject;
    }
}

TEST(RegexMatcher, EmptyMatchesAdvanceOneCharacter)
{
    const std::vector<MatchCase> cases = {
        {"x*", "axb", {"", "x", "", ""}},
        {"", "中文", {"", "", ""}},
        // CR LF is one line end: no empty match between its halves.
        {"^", "a\r\nb", {"", ""}},
        {"$", "a\r\nb\n", {"", "", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allMatches(c.pattern, c.subject), c.expected) << c.pattern << " / " << c.subject;
    }
    RegexMatcher re;
    re.search("", "中文");
    EXPECT_EQ(re.replace("-"), "-中-文-");
}

TEST(RegexMatcher, GroupsAndIndexes)
{
    RegexMatcher re;
    ASSERT_TRUE(re.search("(\\d+)(元)?", "9.9元 包邮 20"));
    ASSERT_EQ(re.count(), 3);
    EXPECT_EQ(re.match(1), "9");
    EXPECT_EQ(re.group(1, 2), "");
    EXPECT_EQ(re.match(2), "9元");
    EXPECT_EQ(re.group(2, 1), "9");
    EXPECT_EQ(re.group(2, 2), "元");
    EXPECT_EQ(re.group(3, 1), "20");
    for (const auto& [index, group] :
         std::vector<std::pair<int, int>>{{0, 1}, {4, 1}, {1, 0}, {1, 3}, {-1, 1}}) {
        EXPECT_EQ(re.group(index, group), "") << index << "," << group;
    }
    EXPECT_EQ(re.match(0), "");
    EXPECT_EQ(re.match(4), "");

    // A new search forgets the old matches, also when it finds none.
    EXPECT_FALSE(re.search("(\\d+)(元)?", "免费"));
    EXPECT_EQ(re.count(), 0);
    EXPECT_EQ(re.match(1), "");
}

TEST(RegexMatcher, ReplaceExpandsDollarReferences)
{
    struct Case {
        std::string pattern, subject, replacement, expected;
    };
    const std::vector<Case> cases = {
        {"(\\w+)@(\\w+)", "ab@cd, ef@gh", "$2@$1", "cd@ab, gh@ef"},
        {"\\d+", "a1b22", "[$&]", "a[1]b[22]"},
        {"\\d+", "a1b22", "$$", "a$b$"},
        {"b", "abc", "<$`|$'>", "a<a|c>c"},
        // References to groups the pattern lacks stay as written; two digits need that many groups.
        {"(a)", "a", "$2$0$1$10$", "$2$0aa0$"},
        {"(a)(b)?", "a", "[$2]", "[]"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10$01", "ja"},
        {"\\n\\s*\\r", "x", "", "x"},
        {"中", "中文中", "ZH", "ZH文ZH"},
    };
    for (const auto& c : cases) {
        RegexMatcher re;
        re.search(c.pattern, c.subject);
        EXPECT_EQ(re.replace(c.replacement), c.expected) << c.pattern << " / " << c.replacement;
    }
    EXPECT_EQ(RegexMatcher().replace("x"), "");
}

TEST(RegexMatcher, PatternsThatDoNotCompileMatchNothing)
{
    RegexMatcher re;
    for (const std::string bad : {"(", "[a-", "\\", "a{2,1}", "\xFF", "[\\w- ]", "\\C"}) {
        EXPECT_FALSE(re.search(bad, "a(b[a-\\ aab")) << bad;
        EXPECT_EQ(re.count(), 0) << bad;
        EXPECT_EQ(re.match(1), "") << bad;
        EXPECT_EQ(re.replace("x"), "a(b[a-\\ aab") << bad;
    }
    // The same object goes on working, and a bad pattern asked for again still fails cleanly.
    EXPECT_TRUE(re.search("b", "abc"));
    EXPECT_FALSE(re.search("(", "abc"));
    EXPECT_TRUE(re.search("b", "abc"));
}

TEST(RegexMatcher, SeparateObjectsOnSeparateThreads)
{
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "好价 https://s.click.taobao.com/t" + std::to_string(i) + "\r\n";
    }
    RegexMatcher moved;
    moved.search(kPoolUrl, "http://a.cn/x");
    std::vector<int> counts(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            RegexMatcher re = t == 0 ? std::move(moved) : RegexMatcher();
            for (int round = 0; round < 20; ++round) {
                re.search(round % 2 ? kPoolUrl : kManualUrl, text);
                counts[static_cast<std::size_t>(t)] += re.count();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(counts, std::vector<int>(4, 4000));
}

struct UrlCase {
    std::string text;
    std::vector<std::string> pool, manual;
};

TEST(RegexMatcherDealPatterns, UrlPatternsOverDealTexts)
{
    const std::vector<UrlCase> cases = {
        {"【淘宝】超值好物 https://item.taobao.com/item.htm?id=612345678901&ali_trackid=2:mm_1_2_3复制打开",
         {"https://item.taobao.com/item.htm?id=612345678901&ali_trackid=2:mm_1_2_3"},
         {"https://item.taobao.com/item.htm?id=612345678901&ali_trackid=2:mm_1_2_3"}},
        {"天猫：https://detail.tmall.com/item.htm?spm=a220m.1000858.0.0.3b2&id=598765432109&skuId=4411\r\n"
         "券：https://uland.taobao.com/coupon/edetail?e=ab%2B12&activityId=0f1e2d3c&itemId=598765432109\r\n",
         {"https://detail.tmall.com/item.htm?spm=a220m.1000858.0.0.3b2&id=598765432109&skuId=4411",
          "https://uland.taobao.com/coupon/edetail?e=ab%2B12&activityId=0f1e2d3c&itemId=598765432109"},
         {"https://detail.tmall.com/item.htm?spm=a220m.1000858.0.0.3b2&id=598765432109&skuId=4411",
          "https://uland.taobao.com/coupon/edetail?e=ab%2B12&activityId=0f1e2d3c&itemId=598765432109"}},
        // "+", "," and "#" end the pool pattern's path; the manual pattern's range "+-_" takes the first two.
        {"领券 https://s.click.taobao.com/t?e=m+2Fs,3D#top 下单",
         {"https://s.click.taobao.com/t?e=m"},
         {"https://s.click.taobao.com/t?e=m+2Fs,3D"}},
        // A space belongs to the path, so a match runs on into following ASCII text.
        {"短链 https://m.tb.cn/h.fGhJkLm?sm=a1 copy this 复制",
         {"https://m.tb.cn/h.fGhJkLm?sm=a1 copy this "},
         {"https://m.tb.cn/h.fGhJkLm?sm=a1 copy this "}},
        {"HTTP://TB.CN/X9AbCd\nhttp://my-shop.taobao.com",
         {"HTTP://TB.CN/X9AbCd", "http://my-shop.taobao.com"},
         {"HTTP://TB.CN/X9AbCd", "http://my-shop.taobao.com"}},
        {"http://localhost/x https:// ftp://a.b.c", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(allMatches(kPoolUrl, c.text), c.pool) << c.text;
        EXPECT_EQ(allMatches(kManualUrl, c.text), c.manual) << c.text;
    }

    RegexMatcher re;
    ASSERT_TRUE(re.search(kPoolUrl, "https://a-b.c.taobao.com/x?y=1 "));
    EXPECT_EQ(re.group(1, 1), "s");
    EXPECT_EQ(re.group(1, 2), "taobao.");
    EXPECT_EQ(re.group(1, 3), "/x?y=1 ");
    ASSERT_TRUE(re.search(kPoolUrl, "http://tb.cn"));
    EXPECT_EQ(re.group(1, 1), "");
    EXPECT_EQ(re.group(1, 3), "");
}

TEST(RegexMatcherDealPatterns, MarkupAndLinePatterns)
{
    struct Case {
        std::string pattern, subject, replacement, expected;
    };
    const std::vector<Case> cases = {
        {kMarkup,
         "<p class=\"t\">好物<br/>推荐</p><SCRIPT>var a='<b>';</script><style>.x{}</style>&nbsp;券后&yen;9.9",
         "", "好物推荐券后9.9"},
        {kMarkup, "<img src=\"file:///C:/a.jpg\">\r\n包邮", "", "\r\n包邮"},
        {kBlankLines, "a\r\n\r\n \r\n\r\nb\r\nc", "", "a\r\nb\r\nc"},
        {kMetaCharset, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", "[$1]",
         "[gbk]\">"},
        {kMetaCharset, "<META charset=\"UTF-8\" />", "$1", "UTF-8\" />"},
    };
    for (const auto& c : cases) {
        RegexMatcher re;
        re.search(c.pattern, c.subject);
        EXPECT_EQ(re.replace(c.replacement), c.expected) << c.subject;
    }
}

// Pathological megabyte subjects end with no match or with the matches found so far, never with
// a crash or a runaway search.
TEST(RegexMatcherDealPatterns, MegabyteSubjects)
{
    constexpr std::size_t kMegabyte = 1 << 20;
    const auto repeat = [](const std::string& piece, const std::string& head = {}) {
        std::string s = head;
        while (s.size() < kMegabyte) {
            s += piece;
        }
        return s;
    };
    const std::vector<std::string> subjects = {
        repeat("a.", "http://"), // a host of half a million labels
        repeat(" ", "http://a.cn/"), repeat("http://"), repeat("<"),
        repeat("<script"),           repeat("&"),       repeat("\n \t"),
        repeat("\xE4\xB8"),
    };
    for (const auto& pattern : {kPoolUrl, kManualUrl, kMarkup, kBlankLines}) {
        for (const auto& subject : subjects) {
            RegexMatcher re;
            re.search(pattern, subject);
            EXPECT_LE(re.count(), static_cast<int>(subject.size()) + 1);
        }
    }
    const std::string deal = "券后价9.9元 https://s.click.taobao.com/t?e=m%3D2%26s%3DabCD12&pvid=10_1\r\n";
    const std::string deals = repeat(deal);
    RegexMatcher re;
    EXPECT_TRUE(re.search(kPoolUrl, deals));
    EXPECT_EQ(re.count(), static_cast<int>(deals.size() / deal.size()));
    EXPECT_EQ(re.match(re.count()), "https://s.click.taobao.com/t?e=m%3D2%26s%3DabCD12&pvid=10_1");
}

} // namespace

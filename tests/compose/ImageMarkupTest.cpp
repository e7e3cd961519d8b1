#include "compose/ImageMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ImageMarkup, FindsEveryCompleteMarkupInOrder)
{
    struct Case {
        std::string text;
        std::vector<std::string> paths;
        std::string stripped;
    };
    const std::vector<Case> cases = {
        {"{img/a.jpgimg}\r\n{IMG /b c.png \tImG}\r\n文案", {"/a.jpg", "/b c.png"}, "\r\n\r\n文案"},
        // Empty paths are no pictures, but their markup is still markup.
        {"{imgimg}x{img  img}", {}, "x"},
        // The markers never overlap, and an unclosed one is plain text.
        {"{img}", {}, "{img}"},
        {"前{img/a.jpg", {}, "前{img/a.jpg"},
        {"a{img 1 img}b{img 2 img}c", {"1", "2"}, "abc"},
        {"{img{img/x.pngimg}", {"{img/x.png"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageMarkup::paths(c.text), c.paths) << c.text;
        EXPECT_EQ(ImageMarkup::strip(c.text), c.stripped) << c.text;
    }
}

TEST(ImageMarkup, SpansCoverTheWholeMarkup)
{
    const std::string text = "文{IMG /p.jpg img}字";
    const auto found = ImageMarkup::find(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(text.substr(found[0].begin, found[0].end - found[0].begin), "{IMG /p.jpg img}");
    EXPECT_EQ(found[0].path, "/p.jpg");
    EXPECT_EQ(ImageMarkup::replace(text, " "), "文 字");
}

TEST(ImageMarkup, BuiltLinesParseBack)
{
    const std::vector<std::string> paths = {"/root/cache/images/a.jpg", "/root/cache/images/二维码-1.qz"};
    const std::string lines = ImageMarkup::lines(paths);
    EXPECT_EQ(lines, "{img/root/cache/images/a.jpgimg}\r\n{img/root/cache/images/二维码-1.qzimg}");
    EXPECT_EQ(ImageMarkup::paths(lines), paths);
    EXPECT_EQ(ImageMarkup::lines({}), "");
}

TEST(ImageMarkup, LeftoverMarkersAreRemovedAlone)
{
    EXPECT_EQ(ImageMarkup::removeMarkers("{img/a.jpgimg} 文 IMG} {Img"), "/a.jpg 文  ");
    EXPECT_TRUE(ImageMarkup::containsMarker("x IMG}"));
    EXPECT_TRUE(ImageMarkup::containsMarker("{Img x"));
    EXPECT_FALSE(ImageMarkup::containsMarker("image {im g}"));
}

} // namespace

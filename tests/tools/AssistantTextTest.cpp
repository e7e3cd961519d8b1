#include "platform/sim/SimHtmlEditor.h"
#include "tools/DiaryDocument.h"
#include "tools/EditorHtml.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

TEST(EditorHtmlTest, PicturesBecomeTheirMarkupBetweenTwoEmptyPictures)
{
    const struct {
        std::string html;
        std::string marked;
    } cases[] = {
        {R"(a<IMG src="file:///home/u/%E5%9B%BE%20x.png" height="150">b)",
         "a<IMG>{imgfile:///home/u/图 x.pngimg}<img>b"},
        {R"(<img SRC="https://img.example/p.jpg?x=1" alt=""/>)",
         "<img>{imghttps://img.example/p.jpg?x=1img}<img>"},
        {R"(<img alt="no source">text)", "<img>text"},
        {R"(<img src="a.png"><img src="a.png">)", "<img>{imga.pngimg}<img><img>{imga.pngimg}<img>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditorHtml::picturesToMarkup(c.html), c.marked) << c.html;
    }
}

TEST(EditorHtmlTest, ContentIsReadWithDecodedFilesAndTagsBecomeAPictureList)
{
    const std::string html =
        "<html><head></head><body style=\"x\">\r\n<p>领券&amp;下单<br />"
        "<img src=\"file:///tmp/%E5%9B%BE.png\" height=\"150\" />&lt;新&gt;&nbsp;价<br>"
        "<IMG src=\"file:///tmp/b.jpg\"><img src=\"file:///tmp/%E5%9B%BE.png\" height=\"150\" />"
        "</p></body></html>";
    std::string pictures;
    const std::string text = EditorHtml::decodeTextEntities(
        EditorHtml::removeTags(EditorHtml::breaksToLines(EditorHtml::readContent(html)), pictures));
    EXPECT_EQ(text, "\r\n领券&下单\r\n<新> 价\r\n");
    EXPECT_EQ(pictures, "{img/tmp/图.pngimg}\r\n{img/tmp/b.jpgimg}\r\n");
    EXPECT_EQ(EditorHtml::body(html),
              "\r\n" + html.substr(html.find("<p>"), html.find("</body>") - html.find("<p>")));
}

TEST(EditorHtmlTest, DisplayContentEscapesTheTextAndShowsEachPicture)
{
    EXPECT_EQ(EditorHtml::displayContent(
                  "{img/tmp/a b.jpgimg}\r\n券后<9.9元> & 包邮\r\n{img https://p.example/x.png img}"),
              "<DIV><IMG src=\"file:///tmp/a%20b.jpg\" height=\"150\" ><br>券后&lt;9.9元&gt; &amp; 包邮<br>"
              "<IMG src=\"https://p.example/x.png\" height=\"150\" ></DIV>");
}

TEST(SimHtmlEditorTest, TextIsRenderedAsABrowserGivesAPagesText)
{
    const struct {
        std::string html;
        std::string text;
    } cases[] = {
        {"<div>a</div><div>b</div>", "a\r\nb"},
        {"a<br>\r\n  b<br><br>c", "a\r\nb\r\n\r\nc"},
        {"<p>x &amp; y&nbsp;&nbsp;z &#x4E2D;&#25991; &bogus;</p>", "x & y  z 中文 &bogus;"},
        {"<head><title>t</title></head><script>var a = '<p>';</script><!-- c --><span>s</span>", "s"},
        {"<img>{img/a.pngimg}<img>标题", "{img/a.pngimg}标题"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SimHtmlEditor::renderText(c.html), c.text) << c.html;
    }
}

TEST(DiaryDocumentTest, BlockFillsEveryMarkerOnceWithEscapedValues)
{
    DiaryProduct product;
    product.title = "tglj<b>spjg 标题 \"引号\" 后面还有很多很多字";
    product.link = "https://s.click.taobao.com/t?e=1&pid=2";
    product.pictureUrl = "https://img.example/p.jpg?spbt=1";
    product.price = "19.90";
    product.couponValue = "10";
    const std::string link = "https://s.click.taobao.com/t?e=1&amp;pid=2";
    EXPECT_EQ(DiaryDocument::block(product),
              "<div style=\"float:left;margin-left:20px;margin-top:20px\">\r\n"
              "<img src=\"https://img.example/p.jpg?spbt=1\" style=\"width:256px;height:256px\"><br/>\r\n"
              "<span style=\"color:rgb(0, 0, 0);font-weight:bold\"><a href=\"" +
                  link +
                  "\">tglj&lt;b&gt;spjg 标题 &quot;引号</a></span><br/>\r\n"
                  "<span style=\"color:rgb(255, 0, 0);font-weight:bold;float:left;\"><a href=\"" +
                  link +
                  "\">券后价：9.9</a></span>&nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; "
                  "<span style=\"font-weight:bold;color:rgb(255, 0, 0);float:right;\"><a href=\"" +
                  link + "\">点我购买</a></span><br/>\r\n</div>");
    EXPECT_THAT(DiaryDocument::header(), HasSubstr(">点击标题就可以进行选购哦~~</span></div>\r\n"));
}

} // namespace

#include "TinyPicture.h"
#include "affiliate/ConversionWorld.h"

#include "channels/ClipboardMessage.h"
#include "compose/ImageMarkup.h"
#include "platform/sim/SimHtmlEditor.h"
#include "text/TextUtil.h"
#include "tools/EditorHtml.h"
#include "tools/ManualAssistant.h"
#include "tools/ManualConverter.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

const std::string kDone = "人工-粘贴数据完成！";

// The assistant over the simulated editor and clipboard, converting against the fakes.
class ManualAssistantTest : public ConversionWorld {
protected:
    void SetUp() override
    {
        ConversionWorld::SetUp();
        edit([](Settings& s) {
            s.编辑框_联盟账号 = "账号";
            s.编辑框_联盟密码 = "密码";
            s.选择框_开启短连接 = false;
        });
        fs::create_directories(userDir());
    }

    fs::path userDir() const { return world.root / "用户 图片"; }
    // A picture file of the user's, outside the program folder's cache.
    std::string userPicture(const std::string& name, int width, int height)
    {
        const fs::path path = userDir() / name;
        FileUtil::writeFileAtomic(path, FakePictures::picture(width, height));
        return path.string();
    }
    // The <img> a chat client or a browser puts on the clipboard for a local file.
    static std::string img(const std::string& path)
    {
        return "<img src=\"" + ClipboardMessage::fileUrl(path) + "\">";
    }

    // Pastes clipboard HTML and waits for the pictures.
    void pasteHtml(const std::string& html)
    {
        ASSERT_TRUE(world.platform.clipboard.setHtml("<html><body><!--StartFragment-->" + html +
                                                     "<!--EndFragment--></body></html>"));
        paste();
    }
    void paste()
    {
        const std::size_t before = count(kDone);
        assistant.paste();
        ASSERT_TRUE(world.pumpUntil([&] { return count(kDone) > before && !assistant.collecting(); }));
    }
    void convert(bool randomEmoji = false)
    {
        assistant.convert(randomEmoji);
        ASSERT_TRUE(world.pumpUntil([&] { return !assistant.converting() && converting.back() == false; }));
    }
    void queue(bool first)
    {
        const std::size_t lines = world.log.size();
        assistant.queue(first);
        ASSERT_TRUE(world.pumpUntil([&] { return world.log.size() > lines && !assistant.collecting(); }));
    }
    std::size_t count(const std::string& line) const
    {
        const auto texts = logTexts();
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), line));
    }
    // The assistant's picture copies in the picture cache.
    std::vector<fs::path> copies() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(world.paths.cacheImages())) {
            if (entry.path().filename().string().starts_with("gj-")) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // The picture files the editor shows.
    std::vector<std::string> shownPictures() const
    {
        std::vector<std::string> paths;
        const std::string html = EditorHtml::readContent(editor.content());
        for (const std::string& src : TextUtil::allBetween(html, "src=\"file://", "\"")) {
            paths.push_back(src);
        }
        return paths;
    }

    SimHtmlEditor editor{world.platform.clipboard};
    ManualConverter manual{{world.services, world.paths, world.settings, rows, api, world.session(), composer,
                            BorrowedPictures::of(pictures), promotion, world.log,
                            world.platform.runtime.random()}};
    std::vector<std::string> commissions;
    std::vector<bool> converting{false};
    std::vector<bool> collecting;
    std::vector<std::string> copiedPictures;
    ManualAssistant assistant{{editor, world.platform.runtime, world.settings, world.log,
                               world.platform.dialog, pool, composer, manual, BorrowedPictures::of(pictures),
                               world.paths,
                               [this](const std::string& path) {
                                   copiedPictures.push_back(path);
                                   return world.platform.clipboard.setImageFile(path);
                               }},
                              {[this](const std::string& text) { commissions.push_back(text); },
                               [this](bool running) { converting.push_back(running); },
                               [this](bool running) { collecting.push_back(running); }}};
};

TEST_F(ManualAssistantTest, PasteKeepsTheProductPictureAsACopyAndDropsTheEmoticons)
{
    const std::string product = userPicture("商品 图.jpg", 400, 400);
    pasteHtml("加厚保温杯 大容量" + img(userPicture("smile.gif", 24, 24)) + "<br>" + img(product) +
              "<br>&nbsp;<br>下单：https://detail.tmall.com/item.htm?id=520000000001&amp;spm=1" +
              img(userPicture("wink.gif", 29, 20)));

    // The product picture is the second of three; only its copy is made and shown.
    ASSERT_THAT(copies(), SizeIs(1));
    const fs::path copy = copies().front();
    EXPECT_THAT(copy.filename().string(), ::testing::MatchesRegex("gj-[0-9]+-2\\.jpg"));
    EXPECT_EQ(FileUtil::readFile(copy), FakePictures::picture(400, 400));
    EXPECT_THAT(shownPictures(), ElementsAre(copy.string()));
    const std::string text = editor.shownText();
    EXPECT_THAT(text, HasSubstr("加厚保温杯 大容量"));
    EXPECT_THAT(text, HasSubstr("下单：https://detail.tmall.com/item.htm?id=520000000001&spm=1"));
    EXPECT_THAT(text, Not(HasSubstr("{img")));
    EXPECT_THAT(commissions, ElementsAre("佣金比例：暂无商品"));
    EXPECT_THAT(collecting, ElementsAre(true, false));
    EXPECT_TRUE(fs::exists(product));
}

TEST_F(ManualAssistantTest, PastedWebPicturesBecomeLocalCopies)
{
    fakes.addFile("p.jpg", FakePictures::picture(300, 300));
    fakes.addFile("page.html", "<html>not found</html>");
    fakes.addFile("broken.jpg", "PIC cut off");
    pasteHtml("<p>好物推荐</p><img src=\"" + fakes.fileUrl("p.jpg") + "\" alt=\"\"><img src=\"" +
              fakes.fileUrl("page.html") + "\"><img src=\"" + fakes.fileUrl("broken.jpg") +
              "\"><p>链接 https://item.taobao.com/item.htm?id=520000000001</p>");
    ASSERT_THAT(copies(), SizeIs(1));
    EXPECT_EQ(FileUtil::readFile(copies().front()), FakePictures::picture(300, 300));
    EXPECT_THAT(shownPictures(), ElementsAre(copies().front().string()));
    EXPECT_TRUE(logged("人工-不是可用的图片，已跳过：" + fakes.fileUrl("page.html")));
    EXPECT_TRUE(logged("人工-不是可用的图片，已跳过：" + fakes.fileUrl("broken.jpg")));
}

TEST_F(ManualAssistantTest, ConversionChecksNameTheMissingSettingAndStartNothing)
{
    const struct {
        std::function<void(Settings&)> change;
        std::string message;
    } cases[] = {
        {[](Settings& s) {
             s.单选框_人工QQ = false;
             s.单选框_人工微信 = true;
             s.单选框_微信短连接_自定义 = true;
             s.编辑框_自定义域名 = "a.cn";
         },
         "由于微信开启了自定义短网址，请设置自定义域名！"},
        {[](Settings& s) { s.编辑框_联盟密码.clear(); }, "请登录联盟！"},
        {[](Settings& s) { s.编辑框_ccess_token.clear(); }, "请进行API授权【联盟-API授权登录】"},
        {[](Settings& s) { s.组合框_pidQQ群.clear(); }, "请设置QQ群PID！"},
        {[](Settings& s) { s.组合框_pidQQ群 = "请选择QQ群PID！"; }, "请设置QQ群PID！"},
        {[](Settings& s) {
             s.单选框_人工QQ = false;
             s.单选框_人工微信 = true;
             s.组合框_pid微信群 = "请选择微信群PID！";
         },
         "请设置微信PID！"},
    };
    const Settings good = *world.settings.snapshot();
    for (const auto& c : cases) {
        world.settings.update([&](Settings& s) {
            s = good;
            c.change(s);
        });
        assistant.convert(false);
        ASSERT_FALSE(world.platform.dialog.questions().empty());
        EXPECT_EQ(world.platform.dialog.questions().back().text, c.message);
        EXPECT_FALSE(assistant.converting());
    }
    EXPECT_FALSE(logged("人工-正在转换商品链接，请稍后···"));
    EXPECT_THAT(converting, ElementsAre(false));
}

TEST_F(ManualAssistantTest, ConversionShowsTheConvertedDealWithThePosterInPlaceOfItsPictures)
{
    pasteHtml("加厚保温杯 大容量<br>" + img(userPicture("p.jpg", 500, 500)) +
              "<br>领券：https://taoquan.taobao.com/coupon/unify_apply.htm?sellerId=1&amp;activityId=" +
              std::string(kActivity) + "<br>下单：https://detail.tmall.com/item.htm?id=" + couponItem().id);
    edit([](Settings& s) { s.编辑框_底部文字 = "每日好价"; });
    convert();

    EXPECT_THAT(converting, ElementsAre(false, true, false));
    ASSERT_THAT(pictures.posters, SizeIs(1));
    EXPECT_THAT(shownPictures(), ElementsAre((world.paths.cacheImages() / "主图_1.jpg").string()));
    const std::string text = editor.shownText();
    EXPECT_THAT(text, HasSubstr("加厚保温杯 大容量"));
    EXPECT_THAT(text, HasSubstr("领券下单：https://s.click.taobao.com/t"));
    EXPECT_THAT(text, Not(HasSubstr("detail.tmall.com")));
    EXPECT_THAT(text, HasSubstr("每日好价"));
    EXPECT_EQ(commissions.back(), "佣金比例：30.50");
    EXPECT_EQ(logTexts().back(), "人工转换-商品转换完成，可以进行复制了！");
    EXPECT_TRUE(logged("人工-商品ID：520000000001"));
}

TEST_F(ManualAssistantTest, ConversionWithoutThePosterKeepsThePicturesAndCanDropTheToken)
{
    const std::string deal = "加厚保温杯<br>" + img(userPicture("p.jpg", 500, 500)) +
                             "<br>下单：https://detail.tmall.com/item.htm?id=" + couponItem().id;
    edit([](Settings& s) {
        s.选择框_工具二维码主图 = false;
        s.选择框_工具不使用淘口令 = true;
    });
    pasteHtml(deal);
    const std::vector<std::string> pasted = shownPictures();
    convert();
    EXPECT_EQ(shownPictures(), pasted);
    EXPECT_THAT(editor.shownText(), Not(HasSubstr("￥")));
    EXPECT_THAT(pictures.posters, IsEmpty());

    // A deal without a product: the editor keeps it and the label goes back.
    pasteHtml("今天没有链接");
    convert();
    EXPECT_EQ(editor.shownText(), "今天没有链接");
    EXPECT_EQ(logTexts().back(), "人工转换-商品转换失败，请尝试重新进行转换！");
    EXPECT_EQ(commissions.back(), "佣金比例：暂无商品");
}

TEST_F(ManualAssistantTest, WeChatTextOfAConvertedDealHasNoTagsEntitiesOrBlankLines)
{
    edit([](Settings& s) {
        s.单选框_人工QQ = false;
        s.单选框_人工微信 = true;
        s.选择框_人工微信表情淘口令 = false;
    });
    pasteHtml("加厚保温杯 &amp; 水杯<br><br>" + img(userPicture("p.jpg", 500, 500)) +
              "<br>下单：https://detail.tmall.com/item.htm?id=" + couponItem().id);
    convert(true);
    // With the random emoji box every text line of the WeChat text starts with an emoji code.
    const std::string shown = editor.shownText();
    const std::size_t title = shown.find("加厚保温杯 & 水杯");
    ASSERT_NE(title, std::string::npos);
    EXPECT_EQ(shown[shown.rfind('\n', title) + 1], '[') << shown;
    EXPECT_EQ(shown[title - 1], ']') << shown;
    assistant.copyWeChatText();
    const std::string text = world.platform.clipboard.text().value_or("");
    EXPECT_THAT(text, HasSubstr("加厚保温杯 & 水杯"));
    EXPECT_THAT(text, HasSubstr("https://s.click.taobao.com/t"));
    EXPECT_THAT(text, Not(HasSubstr("<")));
    EXPECT_THAT(text, Not(HasSubstr("&nbsp;")));
    EXPECT_THAT(text, Not(HasSubstr("\r\n\r\n")));
    EXPECT_THAT(text, Not(HasSubstr("{img")));
    EXPECT_EQ(logTexts().back(), "人工-复制微信文案完成！");

    // With the emoji token, the token's code sits between two token emoji.
    edit([](Settings& s) { s.选择框_人工微信表情淘口令 = true; });
    assistant.copyWeChatText();
    const std::string framed = world.platform.clipboard.text().value_or("");
    EXPECT_THAT(framed, Not(HasSubstr("￥")));
    EXPECT_THAT(framed, ::testing::ContainsRegex("(💰|🔑|✔|🎵|📲)T[0-9]+(💰|🔑|✔|🎵|📲)"));
}

TEST_F(ManualAssistantTest, WeChatTextDropsScriptsStylesTagsEntitiesAndBlankLines)
{
    const struct {
        std::string html;
        std::string text;
    } cases[] = {
        {"<body><div>a<br>b</div></body>", "a\r\nb"},
        {"<style>p{color:red}</style><p>a</p>\r\n<script>x()</script>\r\n<p> </p>\r\n<p>b&nbsp;c</p>",
         "a\r\nbc"},
        {"<p>第一行</p>\r\n\r\n\r\n<p>第二行<BR/>第三行</p>", "第一行\r\n第二行\r\n第三行"},
        {"<a href=\"https://s.click.taobao.com/t?e=1&amp;pid=2\">链接</a>", "链接"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ManualAssistant::weChatText(c.html), c.text) << c.html;
    }
}

TEST_F(ManualAssistantTest, CopiesPutTheEditorsContentOnTheClipboard)
{
    // The clipboard takes only pictures that decode.
    const fs::path picture = world.paths.cacheImages() / "gj-1-1.png";
    ASSERT_TRUE(FileUtil::writeFileAtomic(picture, tinyPng()));
    editor.insertHtml(
        EditorHtml::displayContent(ImageMarkup::markup(picture.string()) +
                                   "\r\n加厚保温杯 & 水杯\r\n下单：https://s.click.taobao.com/t1"));

    assistant.copyForQq();
    EXPECT_EQ(logTexts().back(), "人工-复制QQ图文完成！");
    const SimClipboard& clipboard = world.platform.clipboard;
    EXPECT_THAT(clipboard.html().value_or(""),
                HasSubstr("src=\"" + ClipboardMessage::fileUrl(picture.string())));
    EXPECT_THAT(clipboard.text().value_or(""),
                HasSubstr("加厚保温杯 & 水杯\r\n下单：https://s.click.taobao.com/t1"));
    EXPECT_EQ(clipboard.image(), tinyPng());

    ASSERT_TRUE(world.platform.clipboard.setText("别的内容"));
    assistant.copyWeChatPicture();
    EXPECT_THAT(copiedPictures, ElementsAre(picture.string()));
    EXPECT_EQ(clipboard.image(), tinyPng());
    EXPECT_EQ(logTexts().back(), "人工-复制微信图片完成！");

    // A picture the clipboard refuses is reported, not taken for done.
    ASSERT_TRUE(FileUtil::writeFileAtomic(picture, "PIC 500x500"));
    assistant.copyForQq();
    EXPECT_EQ(logTexts().back(), "人工-复制QQ图文失败，没有内容或剪贴板无法写入！");
    assistant.copyWeChatPicture();
    EXPECT_EQ(logTexts().back(), "人工-复制微信图片失败，图片无法放到剪贴板！");

    assistant.clear();
    EXPECT_EQ(editor.content(), "");
    EXPECT_EQ(commissions.back(), "佣金比例：暂无商品");
    assistant.copyForQq();
    EXPECT_EQ(logTexts().back(), "人工-复制QQ图文失败，没有内容或剪贴板无法写入！");
    assistant.copyWeChatPicture();
    EXPECT_EQ(logTexts().back(), "人工-复制微信图片失败，没有可复制的图片！");
}

TEST_F(ManualAssistantTest, QueueingAddsThePastedDealFirstOrLastAndNeedsALink)
{
    pool.append("", "已有的商品 https://item.taobao.com/item.htm?id=1", "云端数据",
                std::string(PoolEntry::kLinked));
    const std::string link = "下单：https://detail.tmall.com/item.htm?id=520000000001";

    pasteHtml("置顶的商品<br>" + img(userPicture("p.jpg", 500, 500)) + "<br>" + link);
    const std::string copy = shownPictures().front();
    queue(true);
    EXPECT_EQ(logTexts().back(), "人工-数据添加到发送池【顶置】完成！");

    world.platform.runtime.advance(1000);
    pasteHtml("普通的商品<br>" + link);
    queue(false);
    EXPECT_EQ(logTexts().back(), "人工-数据添加到发送池【普通】完成,但是没有主图，发送时不进行图片发送！");

    pasteHtml("只有图片" + img(userPicture("q.jpg", 500, 500)));
    queue(false);
    EXPECT_EQ(logTexts().back(), "人工-数据添加到发送池失败，因为没有商品链接！");

    const std::vector<PoolEntry> rows = pool.rows();
    ASSERT_THAT(rows, SizeIs(3));
    EXPECT_EQ(rows[0].images, copy);
    EXPECT_EQ(rows[0].text, "置顶的商品\r\n" + link);
    EXPECT_EQ(rows[0].source, "人工转换");
    EXPECT_EQ(rows[0].kind, "有链文案");
    EXPECT_EQ(rows[0].status, "未发");
    EXPECT_THAT(rows[1].text, HasSubstr("已有的商品"));
    EXPECT_EQ(rows[2].images, "");
    EXPECT_EQ(rows[2].text, "普通的商品\r\n" + link);

    // A deal whose picture comes first starts with its text all the same.
    pasteHtml(img(userPicture("r.jpg", 500, 500)) + "<br>图在前面的商品<br>" + link);
    queue(false);
    ASSERT_THAT(pool.rows(), SizeIs(4));
    EXPECT_EQ(pool.rows()[3].text, "图在前面的商品\r\n" + link);
}

TEST_F(ManualAssistantTest, QueueingCopiesPicturesTheEngineCouldNotReadAndDropsEmoticons)
{
    // A deal typed into the editor by hand: its pictures were never pasted through the assistant.
    const std::string own = userPicture("own.jpg", 500, 500);
    editor.insertHtml("<p>手写的商品<img src=\"" +
                      ClipboardMessage::fileUrl(userPicture("tiny.gif", 16, 16)) + "\"><img src=\"" +
                      ClipboardMessage::fileUrl(own) +
                      "\"></p><p>https://detail.tmall.com/item.htm?id=520000000001</p>");
    queue(false);
    const std::vector<PoolEntry> rows = pool.rows();
    ASSERT_THAT(rows, SizeIs(1));
    ASSERT_THAT(copies(), SizeIs(1));
    EXPECT_EQ(rows[0].images, copies().front().string());
    EXPECT_THAT(copies().front().string(), ::testing::StartsWith(world.paths.cacheImages().string()));
    EXPECT_EQ(rows[0].text, "手写的商品\r\nhttps://detail.tmall.com/item.htm?id=520000000001");
}

} // namespace

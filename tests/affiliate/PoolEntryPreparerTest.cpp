#include "ConversionWorld.h"

#include "compose/ChannelName.h"
#include "compose/ImageMarkup.h"
#include "engine/ConvertingEntryPreparer.h"
#include "settings/IniFile.h"
#include "text/TextUtil.h"

#include <gmock/gmock.h>

#include <algorithm>

#include <map>
#include <stop_token>
#include <tuple>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kQq(ChannelName::kQq);
const std::string kWeChat(ChannelName::kWeChat);
const std::string kMobile(ChannelName::kMobileTaobao);
const std::string kChannels[] = {kQq, kWeChat, kMobile};
const std::string kLinked(PoolEntry::kLinked);
const std::string kUnlinked(PoolEntry::kUnlinked);

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos <= text.size();) {
        const std::size_t end = std::min(text.find("\r\n", pos), text.size());
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::size_t filesIn(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ++count;
    }
    return count;
}

class PoolEntryPreparerTest : public ConversionWorld {
protected:
    // Appends a row and lets the engine take it.
    PoolRowRef take(const std::string& text, const std::string& kind = kLinked,
                    const std::string& images = {}, const std::string& source = "云端数据")
    {
        pool.append(images, text, source, kind);
        const auto taken = pool.takeNext();
        EXPECT_TRUE(taken);
        return {taken->id, taken->position};
    }
    std::string column1(const PoolRowRef& row) const { return pool.entry(row.id)->images; }
    // A picture file in the program's picture cache.
    std::string cachedPicture(const std::string& name, int width, int height)
    {
        const auto path = world.paths.cacheImages() / name;
        FileUtil::writeFileAtomic(path, FakePictures::picture(width, height));
        return path.string();
    }
    // An error page saved in the picture cache.
    std::string cachedPage(const std::string& name)
    {
        const auto path = world.paths.cacheImages() / name;
        FileUtil::writeFileAtomic(path, "<html>404 Not Found</html>");
        return path.string();
    }
};

TEST_F(PoolEntryPreparerTest, EveryKindOfEntryIsPreparedForEveryChannel)
{
    edit([](Settings& s) {
        s.选择框_无链接也转发 = true;
        s.选择框_不转换链接直接发 = true;
        s.组合框_pid手淘群 = "手淘(mm_12_34_90)";
    });
    const struct {
        std::string name;
        std::string text;
        std::string kind;
        std::string source;
        std::string inMessage; // what the ready message shows
    } kinds[] = {
        {"coupon deal", dealText(couponItem().id, kActivity), kLinked, "云端数据", "领券下单："},
        {"deal without coupon", dealText(plainItem().id), kLinked, "云端数据",
         "复制这条信息" + std::string(kAuctionToken)},
        {"text without links", "今天全场包邮\r\n快来看看", kUnlinked, "Q群", "今天全场包邮\r\n快来看看"},
        {"monitored deal sent as it is", dealText(couponItem().id), kLinked, "Q群123456",
         "https://detail.tmall.com/item.htm?id=520000000001"},
    };
    for (const auto& kind : kinds) {
        const PoolRowRef row = take(kind.text, kind.kind, {}, kind.source);
        for (const std::string& channel : kChannels) {
            SCOPED_TRACE(kind.name + " on " + channel);
            const EntryPreparation ready = preparer.prepare(row, channel, kPidText);
            EXPECT_TRUE(ready.ready);
            EXPECT_EQ(ready.status, "转换完成");
            EXPECT_THAT(ready.text, HasSubstr(kind.inMessage));
            EXPECT_EQ(ready.activitySuffix, "");
        }
    }
    EXPECT_TRUE(logged("数据类型为【无链文案】并且已经开启【没有链接也转发】，数据直接发送。"));
    EXPECT_TRUE(logged("数据类型为【有链文案】但是已经开启【不转换链接】，数据直接发送。"));
    EXPECT_TRUE(logged("微信群—数据处理完成，准备群发"));
    EXPECT_TRUE(logged("手淘群—商品ID：520000000002，推广链接转换完成"));
}

TEST_F(PoolEntryPreparerTest, TextWithoutLinksIsSkippedUnlessItsOptionIsOn)
{
    const PoolRowRef row = take("今天全场包邮", kUnlinked);
    edit([](Settings& s) { s.选择框_无链接也转发 = false; });
    EntryPreparation ready = preparer.prepare(row, kQq, kPidText);
    EXPECT_FALSE(ready.ready);
    EXPECT_EQ(logTexts().back(), "数据类型为【无链文案】但是没有开启【没有链接也转发】，数据直接跳过。");

    edit([](Settings& s) { s.选择框_无链接也转发 = true; });
    ready = preparer.prepare(row, kQq, kPidText);
    EXPECT_TRUE(ready.ready);
    EXPECT_EQ(ready.text, "今天全场包邮");
    EXPECT_EQ(fakes.count("/topapi_gaoxiao.php"), 0u);
}

TEST_F(PoolEntryPreparerTest, FailuresAreSkippedWithTheirStatus)
{
    const PoolRowRef noLink = take("没有链接的文案\r\n快来");
    EntryPreparation ready = preparer.prepare(noLink, kWeChat, kPidText);
    EXPECT_FALSE(ready.ready);
    EXPECT_EQ(ready.status, "解析数据失败");
    EXPECT_EQ(logTexts().back(), "微信群—解析数据失败，没有获取到商品ID");

    fakes.setCoupon(couponItem().id, "gone", "", false);
    const PoolRowRef expired = take(dealText(couponItem().id, "gone"));
    ready = preparer.prepare(expired, kQq, kPidText);
    EXPECT_EQ(ready.status, "优惠券失效");
    EXPECT_EQ(logTexts().back(), "QQ群—商品ID：520000000001 优惠券失效，跳过此条商品！");

    fakes.setPrivilegeAnswer(plainItem().id,
                             ConversionFakes::errorAnswer(ConversionFakes::Failure::InvalidSession));
    ready = preparer.prepare(take(dealText(plainItem().id)), kQq, kPidText);
    EXPECT_FALSE(ready.ready);
    EXPECT_EQ(ready.status, "");
    EXPECT_EQ(logTexts().back(), "高佣金Api授权错误，请点击软件上面的【联盟】查看设置方法！");

    edit([](Settings& s) { s.选择框_不发重复数据 = false; }); // the item was taken by the expired row
    ready = preparer.prepare(take(dealText(couponItem().id, kActivity)), kQq, kPidText);
    EXPECT_TRUE(ready.ready);
    EXPECT_TRUE(logged("QQ群—商品ID：520000000001 优惠券正常！"));
}

TEST_F(PoolEntryPreparerTest, SameProductPassesInItsRowAndIsFilteredInALaterOne)
{
    const PoolRowRef first = take(dealText(couponItem().id, kActivity));
    for (const std::string& channel : kChannels) {
        EXPECT_EQ(preparer.prepare(first, channel, kPidText).status, "转换完成") << channel;
        // The first group got it (the engine records that).
        pool.recordPosted(couponItem().id, first.position);
        EXPECT_EQ(preparer.prepare(first, channel, "群2(mm_12_34_57)").status, "转换完成") << channel;
    }
    const PoolRowRef later = take(dealText(couponItem().id));
    const EntryPreparation ready = preparer.prepare(later, kQq, kPidText);
    EXPECT_EQ(ready.status, "过滤已发数据");
    EXPECT_FALSE(ready.ready);
    EXPECT_EQ(logTexts().back(), "QQ群—过滤已发数据，商品ID：520000000001");

    // With the filter off the later row goes on; preparing it records nothing.
    edit([](Settings& s) { s.选择框_不发重复数据 = false; });
    EXPECT_EQ(preparer.prepare(later, kQq, kPidText).status, "转换完成");
    EXPECT_TRUE(pool.isDuplicate(couponItem().id, later.position));
}

// Deleting the sent rows starts the boundary at 0 again: the next row takes the place the first
// one had, and must still be caught.
TEST_F(PoolEntryPreparerTest, SameProductIsFilteredAfterTheSentRowsWereDeleted)
{
    const std::tuple<std::string, std::string, std::function<void()>> cases[] = {
        {couponItem().id, dealText(couponItem().id, kActivity), [&] { pool.deleteSent(); }},
        {plainItem().id, dealText(plainItem().id), [&] { ASSERT_TRUE(pool.autoClear(*waiter)); }},
    };
    for (const auto& [item, deal, clear] : cases) {
        const PoolRowRef first = take(deal);
        ASSERT_EQ(preparer.prepare(first, kQq, kPidText).status, "转换完成");
        pool.recordPosted(item, first.position); // a group got it
        clear();
        const PoolRowRef later = take(deal);
        EXPECT_EQ(preparer.prepare(later, kQq, kPidText).status, "过滤已发数据");
        pool.deleteSent();
    }
}

TEST_F(PoolEntryPreparerTest, PictureAddressesAreReplacedByTheFilesThatWereSaved)
{
    edit([](Settings& s) { s.选择框_不发重复数据 = false; });
    fakes.addFile("p1.jpg", FakePictures::picture(400, 400));
    fakes.addFile("p2.jpg", FakePictures::picture(500, 500));
    const std::string p1 = fakes.fileUrl("p1.jpg");
    const std::string p2 = fakes.fileUrl("p2.jpg");
    const std::string missing = fakes.fileUrl("missing.jpg");
    const std::string local = cachedPicture("own.jpg", 300, 300);
    const std::map<std::string, std::string> served = {{p1, FakePictures::picture(400, 400)},
                                                       {p2, FakePictures::picture(500, 500)}};
    const struct {
        std::string name;
        std::string column;
        std::vector<std::string> lines; // a served address stands for the file it was saved in
    } cases[] = {
        {"one address", " " + p1 + "\r\n", {p1}},
        {"two addresses", p1 + "\r\n" + p2, {p1, p2}},
        {"an address that fails beside one that works", missing + "\r\n" + p2, {missing, p2}},
        {"a local picture and an address", local + "\r\n" + p1, {local, p1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PoolRowRef row = take(dealText(couponItem().id, kActivity), kLinked, c.column);
        const EntryPreparation ready = preparer.prepare(row, kQq, kPidText);

        const std::vector<std::string> lines = splitLines(column1(row));
        ASSERT_EQ(lines.size(), c.lines.size());
        std::string markup;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto picture = served.find(c.lines[i]);
            if (picture == served.end()) {
                EXPECT_EQ(lines[i], c.lines[i]);
            } else {
                EXPECT_THAT(lines[i], StartsWith(world.paths.cacheImages().string() + "/"));
                EXPECT_THAT(std::filesystem::path(lines[i]).filename().string(),
                            MatchesRegex("([a-z][A-Z]){5}_[0-9]{13}\\.jpg"));
                EXPECT_EQ(FileUtil::readFile(lines[i]), picture->second);
            }
            if (!lines[i].starts_with("http")) {
                markup += ImageMarkup::markup(lines[i]) + "\r\n";
            }
        }
        EXPECT_EQ(ready.pictureMarkup, TextUtil::removeBlankLines(markup));

        // The next channel uses the files.
        const std::size_t downloads = fakes.count("/files/p1.jpg");
        EXPECT_EQ(preparer.prepare(row, kWeChat, kPidText).pictureMarkup, ready.pictureMarkup);
        EXPECT_EQ(fakes.count("/files/p1.jpg"), downloads);
    }
}

TEST_F(PoolEntryPreparerTest, PictureColumnIsKeptWhenNothingWasSaved)
{
    edit([](Settings& s) { s.选择框_不发重复数据 = false; });
    fakes.addFile("page.jpg", "<html><body>图片不存在</body></html>");
    fakes.addFile("p1.jpg", FakePictures::picture(400, 400));
    std::stop_source stop;
    stop.request_stop();
    const std::unique_ptr<Waiter> stopped = world.platform.runtime.createWaiter(stop.get_token());
    PoolEntryPreparer stoppedRun{{world.services, world.paths, world.settings, rows, links, converter,
                                  pictures, promotion, world.log, *stopped, world.platform.runtime.random()}};
    const struct {
        std::string name;
        std::string column;
        PoolEntryPreparer& run;
        bool failureLogged; // only a request that got no answer is one the log names
    } cases[] = {
        {"an error page", fakes.fileUrl("missing.jpg"), preparer, false},
        {"a page served as a picture", fakes.fileUrl("page.jpg") + "\r\n", preparer, false},
        {"a host that cannot be reached", "http://127.0.0.1:1/p.jpg", preparer, true},
        {"a run stopped before the download", fakes.fileUrl("p1.jpg"), stoppedRun, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t lines = logTexts().size();
        const PoolRowRef row = take(dealText(couponItem().id, kActivity), kLinked, c.column);
        c.run.prepare(row, kQq, kPidText);
        EXPECT_EQ(column1(row), c.column);
        EXPECT_EQ(filesIn(world.paths.cacheImages()), 0u);
        const std::vector<std::string> all = logTexts();
        EXPECT_EQ(
            std::any_of(all.begin() + static_cast<std::ptrdiff_t>(lines), all.end(),
                        [](const std::string& line) { return line.starts_with("图片下载请求失败：7"); }),
            c.failureLogged);
    }
}

TEST_F(PoolEntryPreparerTest, MissingPictureIsReplacedByTheItemsMainPicture)
{
    pictures.web[couponItem().picture] = FakePictures::picture(800, 800);
    const struct {
        std::string name;
        std::string column;
    } cases[] = {
        {"no picture", ""},
        {"a picture that cannot be read", (world.paths.cacheImages() / "gone.jpg").string()},
        {"a picture outside the cache", "/etc/hostname"},
        {"a page kept as a picture", cachedPage("page.jpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PoolRowRef row = take(dealText(couponItem().id, kActivity), kLinked, c.column);
        const EntryPreparation ready = preparer.prepare(row, kWeChat, kPidText);
        const std::string repaired = (world.paths.cacheImages() / "zd-520000000001.jpg").string();
        EXPECT_EQ(column1(row), repaired);
        EXPECT_EQ(ready.pictureMarkup, ImageMarkup::markup(repaired));
        edit([](Settings& s) { s.选择框_不发重复数据 = false; });
    }
}

TEST_F(PoolEntryPreparerTest, ImageMarkupKeepsReadablePicturesLargerThan30PixelsEitherWay)
{
    const std::string big = cachedPicture("big.jpg", 31, 31);
    const std::string lines = cachedPicture("narrow.jpg", 30, 400) + "\r\n" + big + "\r\n\r\n" +
                              cachedPicture("flat.jpg", 400, 30) + "\r\n" +
                              (world.paths.cacheImages() / "missing.jpg").string() + "\r\n" +
                              cachedPicture("other.jpg", 500, 500) + "\r\n";
    const std::string outside = (world.root / "elsewhere.jpg").string();
    FileUtil::writeFileAtomic(outside, FakePictures::picture(500, 500));
    const std::string escaping = world.paths.cacheImages().string() + "/../../elsewhere.jpg";

    EXPECT_EQ(preparer.imageMarkup(lines + outside + "\r\n" + escaping),
              ImageMarkup::markup(big) + "\r\n" +
                  ImageMarkup::markup((world.paths.cacheImages() / "other.jpg").string()));
    EXPECT_EQ(preparer.imageMarkup(""), "");
}

TEST_F(PoolEntryPreparerTest, PosterReplacesThePicturesOnItsChannels)
{
    pictures.web[couponItem().picture] = FakePictures::picture(800, 800);
    edit([](Settings& s) { s.选择框_QQ二维码主图 = true; });
    const std::string own = cachedPicture("own.jpg", 300, 300);
    const PoolRowRef row = take(dealText(couponItem().id, kActivity), kLinked, own);

    EntryPreparation ready = preparer.prepare(row, kQq, kPidText);
    ASSERT_EQ(pictures.posters.size(), 1u);
    const ProductInfo& drawn = pictures.posters.front();
    const auto posterPicture = world.paths.cacheImages() / "二维码-520000000001.qz";
    EXPECT_EQ(drawn.posterImage, posterPicture.string());
    EXPECT_EQ(FileUtil::readFile(posterPicture), FakePictures::picture(800, 800));
    EXPECT_EQ(drawn.channelLink, ready.product.channelLink);
    EXPECT_EQ(drawn.itemId, "520000000001");
    EXPECT_EQ(ready.pictureMarkup, ImageMarkup::markup((world.paths.cacheImages() / "主图_1.jpg").string()));

    // The WeChat option is off: its pictures stay the entry's own.
    ready = preparer.prepare(row, kWeChat, kPidText);
    EXPECT_EQ(ready.pictureMarkup, ImageMarkup::markup(own));

    // The monitored picture as the poster's picture.
    edit([](Settings& s) { s.选择框_二维码监控数据主图 = true; });
    preparer.prepare(row, kQq, kPidText);
    EXPECT_EQ(pictures.posters.back().posterImage, own);
}

TEST_F(PoolEntryPreparerTest, QqCanLeaveTheLinksOut)
{
    edit([](Settings& s) { s.选择框_Q群不发连接 = true; });
    const PoolRowRef row = take(dealText(couponItem().id, kActivity));
    EXPECT_THAT(preparer.prepare(row, kQq, kPidText).text, Not(HasSubstr("http")));
    EXPECT_THAT(preparer.prepare(row, kWeChat, kPidText).text, HasSubstr("http"));
}

TEST_F(PoolEntryPreparerTest, PromotionLineCarriesTheGroupsPosition)
{
    world.services.eventLink = "https://s.click.taobao.com/event?pid=mm_0_0_0&src=x";
    world.services.eventLogo = "https://img.example.com/logo.png";
    ASSERT_EQ(promotion.toggle("双十二红包，每天可领").message, "");
    const PoolRowRef row = take(dealText(couponItem().id, kActivity));

    const EntryPreparation ready = preparer.prepare(row, kQq, "群A(mm_12_34_999)");
    const std::string event = "https://s.click.taobao.com/event?pid=mm_12_34_999&src=x";
    EXPECT_EQ(ready.activitySuffix, "\r\n双十二红包，每天可领" + FakeTopAnswers::shortUrlFor(event));
    bool asked = false;
    for (const RecordedRequest& r : fakes.server().requests()) {
        asked = asked || (r.path == "/topapi_taobaoketaokouling.php" && r.param("text") == "双十二来啦！" &&
                          r.param("logo") == world.services.eventLogo);
    }
    EXPECT_TRUE(asked);

    promotion.toggle("双十二红包，每天可领");
    EXPECT_EQ(preparer.prepare(row, kQq, "群A(mm_12_34_999)").activitySuffix, "");
}

TEST_F(PoolEntryPreparerTest, ManualConversionMakesTheChosenChannelsMessage)
{
    pictures.web[couponItem().picture] = FakePictures::picture(800, 800);
    edit([](Settings& s) {
        s.单选框_人工QQ = false;
        s.单选框_人工微信 = true;
        s.选择框_工具没图自动抓主图 = true;
        s.选择框_工具二维码主图 = true;
    });
    ManualConversion done = preparer.prepareManual(dealText(couponItem().id, kActivity), "");
    EXPECT_EQ(done.status, "转换完成");
    EXPECT_EQ(done.qqMessage, "");
    EXPECT_THAT(done.weChatMessage, HasSubstr("领券下单："));
    const auto main = world.paths.cacheImages() / "gj-zd-520000000001.jpg";
    EXPECT_EQ(done.pictures, ImageMarkup::markup(main.string()) + "\r\n");
    EXPECT_EQ(done.product.posterImage, (world.paths.cacheImages() / "二维码-520000000001.qz").string());
    EXPECT_EQ(done.product.commissionRate, "30.50");
    EXPECT_EQ(done.product.itemId, "520000000001");
    EXPECT_EQ(logTexts().back(), "人工-数据处理完成，");
    EXPECT_TRUE(logged("微信群—商品ID：520000000001，推广链接转换完成"));

    // The user's own picture, wherever it lies, is the poster's picture when asked.
    edit([](Settings& s) { s.选择框_二维码监控数据主图 = true; });
    done = preparer.prepareManual(dealText(couponItem().id, kActivity), "{img/home/u/p.pngimg}\r\n");
    EXPECT_EQ(done.product.posterImage, "/home/u/p.png");

    done = preparer.prepareManual("没有链接", "");
    EXPECT_EQ(done.status, "");
    EXPECT_EQ(logTexts().back(), "人工-解析数据失败，没有获取到商品ID！");

    fakes.setCoupon(couponItem().id, "gone", "", false);
    done = preparer.prepareManual(dealText(couponItem().id, "gone"), "");
    EXPECT_EQ(done.status, "");
    EXPECT_EQ(logTexts().back(), "商品ID：520000000001 优惠券失效，跳过此条商品！");
}

class ActivityPromotionTest : public ConversionWorld {
protected:
    std::string stateFile() const
    {
        return TextUtil::gbkToUtf8(FileUtil::readFile(world.paths.config() / "huodong.qz").value_or(""));
    }
    std::string textFile() const
    {
        return TextUtil::gbkToUtf8(FileUtil::readFile(world.paths.config() / "huodongwenan.qz").value_or(""));
    }
};

TEST_F(ActivityPromotionTest, TurnsOnAndOffWithItsTwoFiles)
{
    EXPECT_EQ(promotion.open().text, "双十二来啦，我们一起抢红包吧！");
    EXPECT_EQ(promotion.open().caption(), "开启活动");

    ActivityPromotion::Toggle t = promotion.toggle("  ");
    EXPECT_EQ(t.message, "请设置双十一推广文案！");
    EXPECT_FALSE(promotion.isOn());

    t = promotion.toggle("抢红包啦");
    EXPECT_EQ(t.view.caption(), "关闭活动");
    EXPECT_EQ(IniFile::parse(stateFile()).value("推广", "是否开启"), "开启");
    EXPECT_EQ(textFile(), "抢红包啦");
    EXPECT_EQ(promotion.text(), "抢红包啦");

    // An edit counts at once and is saved when asked.
    promotion.textEdited("红包雨");
    EXPECT_EQ(promotion.text(), "红包雨");
    EXPECT_EQ(textFile(), "抢红包啦");
    promotion.saveEditedText();
    EXPECT_EQ(textFile(), "红包雨");

    // Another window (or a restart of the window) reads the saved state.
    ActivityPromotion reopened(world.paths.config());
    const ActivityPromotion::View view = reopened.open();
    EXPECT_TRUE(view.on);
    EXPECT_EQ(view.text, "红包雨");
    EXPECT_EQ(reopened.text(), "红包雨");

    t = promotion.toggle("红包雨");
    EXPECT_EQ(t.view.caption(), "开启活动");
    EXPECT_EQ(IniFile::parse(stateFile()).value("推广", "是否开启"), "关闭");
    EXPECT_EQ(textFile(), "");
    EXPECT_EQ(promotion.text(), "");
    promotion.textEdited("不保存");
    promotion.saveEditedText();
    EXPECT_EQ(textFile(), "");

    promotion.toggle("再开");
    promotion.reset();
    EXPECT_FALSE(promotion.isOn());
    EXPECT_FALSE(std::filesystem::exists(world.paths.config() / "huodong.qz"));
    EXPECT_FALSE(std::filesystem::exists(world.paths.config() / "huodongwenan.qz"));
}

class EnginePreparerTest : public ConversionWorld {};

TEST_F(EnginePreparerTest, EngineRequestIsPreparedForItsChannelAndPosition)
{
    ConvertingEntryPreparer engineSide({world.services, world.paths, world.settings, rows, api,
                                        world.session(), composer, BorrowedPictures::of(pictures), promotion,
                                        world.log, world.platform.runtime.random()});
    pool.append("", dealText(plainItem().id), "云端数据", std::string(PoolEntry::kLinked));
    const auto taken = pool.takeNext();
    ASSERT_TRUE(taken);
    const PreparedEntry ready = engineSide.prepare(
        {taken->id, taken->position, "手淘(mm_12_34_90)", GroupKind::MobileTaobao}, *waiter);
    EXPECT_TRUE(ready.ready);
    EXPECT_EQ(ready.status, "转换完成");
    EXPECT_THAT(ready.text, HasSubstr(kAuctionToken));
    EXPECT_EQ(ready.product.itemId, plainItem().id);
    EXPECT_EQ(fakes.alliance().fake().requests().back().param("adzoneid"), "90");
    EXPECT_TRUE(logged("手淘群—数据处理完成，准备群发"));
}

} // namespace

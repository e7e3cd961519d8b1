#include "affiliate/ConversionWorld.h"

#include "fakes/FakeMakerServices.h"
#include "fakes/FakeTopAnswers.h"
#include "text/TextUtil.h"
#include "tools/DecimalPrice.h"
#include "tools/DiaryDocument.h"
#include "tools/QqDiary.h"

#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>

namespace fs = std::filesystem;

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

const std::string kBlockStart = "<div style=\"float:left;margin-left:20px;margin-top:20px\">";
const std::string kDuplicate = "QQ日记-过滤重复数据，商品ID：";

// The generator over a pool of deals whose products the fakes know.
class QqDiaryTest : public ConversionWorld {
protected:
    void SetUp() override
    {
        ConversionWorld::SetUp();
        edit([](Settings& s) {
            s.编辑框_联盟账号 = "账号";
            s.编辑框_联盟密码 = "密码";
            s.组合框_pid日记 = "日记推广(mm_12_34_99)";
        });
        world.log.addObserver([this](const LogChange& change) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(change.row.text);
        });
    }

    FakeItem product(int n)
    {
        FakeItem item;
        item.id = std::to_string(530000000000LL + n);
        item.title = "商品" + std::to_string(n);
        return item;
    }
    void addRow(const std::string& text, std::string_view kind = PoolEntry::kLinked)
    {
        pool.append("", text, "云端数据", std::string(kind));
    }
    // Runs the generator to its end.
    void generate(const std::string& perDiary = "100")
    {
        QqDiary::Options options;
        options.perDiary = perDiary;
        const std::size_t asked = world.platform.dialog.questions().size();
        diary->buttonClicked(options);
        ASSERT_TRUE(diary->running());
        ASSERT_TRUE(world.pumpUntil([&] { return !diary->running(); }));
        ASSERT_EQ(world.platform.dialog.questions().size(), asked + 1);
        EXPECT_EQ(world.platform.dialog.questions().back().text, "生成日记完成！");
    }
    // The diary files written, by number.
    std::vector<std::string> diaries() const
    {
        std::vector<std::string> texts;
        for (int n = 1; fs::exists(diary->diaryFile("QQ日记", n)); ++n) {
            texts.push_back(TextUtil::gbkToUtf8(*FileUtil::readFile(diary->diaryFile("QQ日记", n))));
        }
        return texts;
    }
    static std::size_t blocks(const std::string& text)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(kBlockStart); at != std::string::npos;
             at = text.find(kBlockStart, at + 1)) {
            ++count;
        }
        return count;
    }
    std::size_t lines(std::string_view prefix) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count_if(
            m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }
    fs::path seenList() const { return world.paths.cacheMemory() / "rj.qz"; }

    std::vector<bool> running;
    std::vector<std::string> pieces; // as the page was handed them
    std::string progress;
    std::unique_ptr<QqDiary> diary = std::make_unique<QqDiary>(
        QqDiary::Deps{world.services, world.paths, world.settings, api, world.session(), composer, pool,
                      world.log, world.platform.dialog, world.platform.shell, world.platform.runtime},
        QqDiary::View{[this](bool on) { running.push_back(on); },
                      [this](const std::string& more) {
                          pieces.push_back(more);
                          progress += more;
                      },
                      [this] {
                          pieces.clear();
                          progress.clear();
                      }});

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST_F(QqDiaryTest, ProductsFillDiariesOfTheSetSizeAndGoIntoOneDiaryOnly)
{
    std::string seen;
    for (int n = 1; n <= 250; ++n) {
        fakes.addProduct(product(n));
        addRow(dealText(product(n).id));
        seen += product(n).id + "\r\n";
    }
    generate("100");

    const std::vector<std::string> texts = diaries();
    ASSERT_THAT(texts, SizeIs(3));
    EXPECT_EQ(blocks(texts[0]), 100u);
    EXPECT_EQ(blocks(texts[1]), 100u);
    EXPECT_EQ(blocks(texts[2]), 50u);
    for (const std::string& text : texts) {
        EXPECT_THAT(text, StartsWith(DiaryDocument::header() + kBlockStart));
        EXPECT_THAT(text, EndsWith("</div>\r\n"));
    }
    EXPECT_THAT(texts[0], HasSubstr(">商品1</a>"));
    EXPECT_EQ(FileUtil::readFile(seenList()), seen);
    EXPECT_THAT(running, ElementsAre(true, false));
    EXPECT_THAT(progress, HasSubstr(" 当前生成第 3 篇日记，已成功处理：50 个商品！\r\n"));
    EXPECT_THAT(progress, EndsWith(" 第 3 篇日记，生成完成！\r\n保存地址：" +
                                   diary->diaryFile("QQ日记", 3).string() + "\r\n\r\n"));
    // The page gets each line once, not the whole text again for every product.
    ASSERT_THAT(pieces, SizeIs(253));
    EXPECT_THAT(pieces[1], EndsWith(" 当前生成第 1 篇日记，已成功处理：2 个商品！\r\n"));
    EXPECT_THAT(pieces[1], Not(HasSubstr("已成功处理：1 个")));

    // Every product is in a diary now: a second run writes nothing.
    for (int n = 1; n <= 3; ++n) {
        fs::remove(diary->diaryFile("QQ日记", n));
    }
    generate("100");
    EXPECT_THAT(diaries(), IsEmpty());
    EXPECT_THAT(progress, IsEmpty()) << "a new run starts an empty progress text";
    EXPECT_EQ(lines(kDuplicate), 250u);
    EXPECT_EQ(FileUtil::readFile(seenList()), seen);
}

TEST_F(QqDiaryTest, BlockLinksTheCutTitlePictureAndExactPriceToTheAffiliateLink)
{
    FakeItem item = product(1);
    item.title = "新品<保温杯>&大容量不锈钢双层真空办公室学生便携水杯子男女";
    item.finalPrice = "39.90";
    item.couponInfo = "满20元减10元";
    fakes.addProduct(item);
    addRow(dealText(item.id));
    edit([](Settings& s) { s.选择框_开启短连接 = false; });
    generate();

    ASSERT_THAT(diaries(), SizeIs(1));
    const std::string text = diaries().front();
    const std::string link = TextUtil::between(text, "<a href=\"", "\"");
    EXPECT_THAT(link, StartsWith("https://s.click.taobao.com/t"));
    EXPECT_THAT(text, HasSubstr("<img src=\"" + item.picture + "\" style=\"width:256px;height:256px\">"));
    EXPECT_THAT(text, HasSubstr("<a href=\"" + link + "\">新品&lt;保温杯&gt;&amp;大容量不锈钢双层真空</a>"));
    EXPECT_THAT(text, HasSubstr("<a href=\"" + link + "\">券后价：29.9</a>"));
    EXPECT_THAT(text, HasSubstr("<a href=\"" + link + "\">点我购买</a>"));
    EXPECT_TRUE(logged("QQ日记-商品ID：" + item.id));
    // The high-commission answer is kept as a record of the call.
    std::size_t records = 0;
    for (const auto& entry : fs::directory_iterator(world.paths.cacheApi())) {
        records += entry.path().filename().string().ends_with("_" + item.id + ".qz") ? 1 : 0;
    }
    EXPECT_EQ(records, 1u);
}

TEST_F(QqDiaryTest, ProductsWithoutACouponGetTheAlliancesOwnLink)
{
    addRow(dealText(plainItem().id));
    edit([](Settings& s) { s.选择框_开启短连接 = false; });
    generate();
    ASSERT_THAT(diaries(), SizeIs(1));
    EXPECT_THAT(diaries().front(), HasSubstr("<a href=\"" + std::string(kAuctionLink) + "\">券后价：35</a>"));
    EXPECT_TRUE(logged("QQ日记-淘宝联盟登录正常，继续任务！"));
}

TEST_F(QqDiaryTest, RowsThatCannotBeConvertedAreSkippedWithTheirReason)
{
    FakeItem clock = product(1);
    fakes.addProduct(clock);
    fakes.setPrivilegeAnswer(clock.id,
                             ConversionFakes::errorAnswer(ConversionFakes::Failure::InvalidTimestamp));
    FakeItem session = product(2);
    fakes.addProduct(session);
    fakes.setPrivilegeAnswer(session.id,
                             ConversionFakes::errorAnswer(ConversionFakes::Failure::SiteMismatch));
    addRow("只是一段话，没有链接");
    addRow(dealText(couponItem().id), PoolEntry::kUnlinked);
    addRow(dealText(clock.id));
    addRow(dealText(session.id));
    addRow(dealText(couponItem().id, "gone"));
    fakes.setCoupon(couponItem().id, "gone", "", false);
    // The item lookup brings nothing back, while the high-commission answer names a coupon.
    const std::string unknown = "530000000099";
    fakes.setPrivilegeAnswer(unknown, FakeTopAnswers::privilegeJson(couponItem(), "99"));
    addRow(dealText(unknown));
    generate();

    EXPECT_THAT(diaries(), IsEmpty());
    EXPECT_TRUE(logged("QQ日记-解析数据失败，没有获取到商品ID！"));
    EXPECT_TRUE(logged("电脑时间不正确，请修改正确时间！"));
    EXPECT_TRUE(logged("高佣金Api授权错误，请点击软件上面的【联盟】查看设置方法！"));
    EXPECT_TRUE(logged("商品ID：" + couponItem().id + " 优惠券失效，跳过此条商品！"));
    EXPECT_TRUE(logged("QQ日记-获取商品信息失败，跳过此条商品，商品ID：" + unknown));
    EXPECT_EQ(lines("QQ日记-正在解析数据！"), 5u);
    EXPECT_FALSE(fs::exists(seenList()));
}

TEST_F(QqDiaryTest, StopBetweenRowsWritesNoPartialDiaryAndKeepsItsProductsForLater)
{
    addRow(dealText(couponItem().id));
    addRow(dealText(plainItem().id)); // its alliance lookup pauses the run
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    bool released = false;
    world.platform.runtime.time().setWaitHook([&](const SimWait& wait) {
        if (wait.ms != AffiliateConverter::kPauseMs) {
            return;
        }
        std::unique_lock lock(mutex);
        paused = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    diary->buttonClicked({});
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return paused; }));
    }
    diary->buttonClicked({});
    EXPECT_FALSE(diary->running());
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    diary.reset(); // waits for the generator
    world.platform.runtime.time().setWaitHook({});

    EXPECT_THAT(running, ElementsAre(true, false));
    EXPECT_FALSE(fs::exists(world.paths.qzone() / "QQ日记_1.txt"));
    EXPECT_FALSE(fs::exists(seenList()));
    EXPECT_THAT(world.platform.dialog.questions(), IsEmpty());
}

TEST_F(QqDiaryTest, StartChecksNameTheMissingSetting)
{
    const struct {
        std::function<void(Settings&)> change;
        std::string message;
    } cases[] = {
        {[](Settings& s) { s.编辑框_联盟账号.clear(); }, "请登录联盟！"},
        {[](Settings& s) { s.编辑框_ccess_token.clear(); }, "请进行API授权【联盟-API授权登录】"},
        {[](Settings& s) { s.组合框_pid日记.clear(); }, "请设置日记PID！"},
        {[](Settings& s) { s.组合框_pid日记 = "请选择日记PID！"; }, "请设置日记PID！"},
    };
    const Settings good = *world.settings.snapshot();
    for (const auto& c : cases) {
        world.settings.update([&](Settings& s) {
            s = good;
            c.change(s);
        });
        diary->buttonClicked({});
        EXPECT_FALSE(diary->running());
        ASSERT_FALSE(world.platform.dialog.questions().empty());
        EXPECT_EQ(world.platform.dialog.questions().back().text, c.message);
    }
    EXPECT_THAT(running, IsEmpty());

    diary->openFolder();
    ASSERT_THAT(world.platform.shell.opened(), SizeIs(1));
    EXPECT_EQ(world.platform.shell.opened().front().target, world.paths.qzone().string());
}

TEST(DiaryPriceTest, PriceAfterCouponIsExactToTheCent)
{
    const struct {
        std::string price;
        std::string coupon;
        std::string shown;
    } cases[] = {
        {"39.9", "10", "29.9"},
        {"19.90", "10.00", "9.9"},
        {"20", "", "20"},
        {"0.3", "0.1", "0.2"},
        {"9.995", "0", "10"},
        {"5.004", "0", "5"},
        {"10", "19.9", "-9.9"},
        {"价格", "3", "-3"},
        {" 128.00 ", "28", "100"},
        {"0.01", "0", "0.01"},
        // Integer digits past the twelfth are read, not dropped.
        {"1234567890123.45", "0.45", "1234567890123"},
        {"100000000000000000000", "0.01", "99999999999999999999.99"},
        {"-9999999999999.995", "0", "-10000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalPrice::difference(c.price, c.coupon), c.shown) << c.price << " - " << c.coupon;
    }
}

} // namespace

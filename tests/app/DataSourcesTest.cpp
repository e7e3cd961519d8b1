/*
 * Runs the whole application against local fake services and checks how deals reach the send pool:
 * by cloud update, keyword search, synced account, group feed and the recommended-deals helper. A
 * test first prepares the fakes and settings files, then starts the program, clicks through its
 * pages and pumps the event loop until the pool, log or buttons show the result. The fakes are
 * started before the program, because their addresses go into the services file it reads. One
 * further test, without the application, covers the link to the deals helper.
 */
#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/HelperPrograms.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "fakes/FakeDealService.h"
#include "fakes/FakeGroupFeed.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The box holds this as its real text, so the tests compare it with text() and not with
// placeholderText().
constexpr const char* kPlaceholder = "输入要搜索的关键词，采集优惠券商品！";
constexpr const char* kCollectionGroup = "700100200";

// The program on a folder whose services point at a fake deal service and a fake group feed.
class DataSourcesTest : public ::testing::Test {
protected:
    DataSourcesTest() { ensureApplication(); }

    // The fakes are started here and not in the constructor because the ASSERT macros return from
    // the function, which a constructor doesn't allow.
    void SetUp() override
    {
        ASSERT_TRUE(m_deals.start());
        ASSERT_TRUE(m_feed.start());
        // Two deals are stocked, numbered 600000000001 and 600000000002. The counts expected below
        // rest on this: 2 for the cloud update, 1 for the search and 1 for the account that
        // selects the second deal.
        for (const FakeDeal& deal : FakeDealService::invented(2, 600000000001, 3)) {
            m_deals.stock(deal);
        }
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }

    // The default config leaves the collection feed off (假), so feed rows can't disturb the pool
    // counts of the other tests. Settings a test writes itself have to be on disk before this
    // call.
    void startProgram(const std::string& config = "[数据]\r\n青鸟商品采集群=假\r\n")
    {
        ServiceConfig services;
        services.dealServiceBase = m_deals.baseUrl();
        services.groupFeedUrl = m_feed.url();
        services.collectionGroup = kCollectionGroup;
        services.productSite = "https://xuan.example.com/";
        services.makerWebAddress = "www.maker.example";
        ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config" / "services.ini", services.fileText()));
        // The program's own settings files are GBK, so the UTF-8 literal is converted before it is
        // written.
        ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config" / "config.qz", TextUtil::utf8ToGbk(config)));
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        // The handler is set before start(), so the end of the load can't be missed. Waiting for
        // it means that the tests click on a program whose lists are already filled.
        m_app->setLoadedHandler([&] { loaded = true; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
        ASSERT_TRUE(pump([&] { return loaded; }));
    }

    // Runs the Qt loop and the simulated mailbox's deliveries until done() holds.
    bool pump(const std::function<bool()>& done)
    {
        return pumpUntil(
            done, [this] { m_platform->sim.runtime.ui().runPending(); }, 20000);
    }

    MainSession& session() { return *m_app->session(); }
    template <typename T> T* find(const char* name) { return control<T>(session().window(), name); }
    std::size_t poolSize() { return session().pool().size(); }
    // Puts the rows in reverse order, so back() is the log's row 0, the latest message.
    std::vector<std::string> logTexts()
    {
        std::vector<std::string> texts;
        for (const auto& row : session().log().rows()) {
            texts.insert(texts.begin(), row.text);
        }
        return texts;
    }

    FakeDealService m_deals;
    FakeGroupFeed m_feed;
    QTemporaryDir m_dir;
    GuiMessageDialog m_dialog;
    // Declared before m_app, which holds on to the platform: members are destroyed in reverse
    // order, so the application goes first.
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
};

TEST_F(DataSourcesTest, TheCloudPageShowsTheLoadedCategoriesAndItsButtonWaitsForTheRun)
{
    // Line n of the file ticks category n, counted from zero: 假, 假, 真 ticks item 2 and leaves
    // items 0 and 1 clear.
    ASSERT_TRUE(
        FileUtil::writeFileAtomic(root() / "config" / "ydfl.qz", TextUtil::utf8ToGbk("假\r\n假\r\n真\r\n")));
    startProgram();
    find<QAbstractButton>("图形按钮_数据")->click();
    find<QAbstractButton>("超级按钮_云数据")->click();
    auto* categories = find<QListWidget>("选择列表框_云端分类");
    ASSERT_EQ(categories->count(), 10);
    EXPECT_EQ(categories->item(4)->text(), "商品分类：鞋包配饰");
    EXPECT_EQ(categories->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(categories->item(0)->checkState(), Qt::Unchecked);
    // The tick reaches the settings snapshot at once, without saving.
    categories->item(4)->setCheckState(Qt::Checked);
    EXPECT_TRUE(session().settings().snapshot()->选择列表框_云端分类[4]);
    saveArtifact(session().window(), "cloud-data-page");

    auto* update = find<QAbstractButton>("按钮_更新云端数据");
    // The fake keeps its answer back until release(). Without this the run could end before the
    // loop saw the button disabled, and the first wait would fail.
    m_deals.hold();
    update->click();
    EXPECT_TRUE(pump([&] { return !update->isEnabled(); }));
    m_deals.release();
    EXPECT_TRUE(pump([&] { return update->isEnabled(); }));
    EXPECT_EQ(poolSize(), 2u);
    EXPECT_EQ(logTexts().back(), "云端数据更新完成，本次更新 2 条数据！");
    // Items 2 (from the file) and 4 (ticked above) are sent counting from one, hence 3,5.
    EXPECT_NE(m_deals.fake().requests().front().target.find("type=3,5&"), std::string::npos);
}

TEST_F(DataSourcesTest, TheSearchRowKeepsItsPlaceholderAndSearches)
{
    startProgram();
    find<QAbstractButton>("图形按钮_数据")->click();
    find<QAbstractButton>("超级按钮_发送池")->click();
    auto* keyword = find<QLineEdit>("编辑框_搜索");
    EXPECT_EQ(keyword->text(), kPlaceholder);
    EXPECT_EQ(find<QLineEdit>("编辑框_搜索佣金")->text(), "20");
    EXPECT_EQ(find<QLineEdit>("编辑框_搜索价格前")->text(), "1");
    EXPECT_EQ(find<QLineEdit>("编辑框_搜索价格后")->text(), "200");
    // Focus events are sent straight to the box, so the result doesn't depend on whether the
    // window really has the focus.
    QFocusEvent in(QEvent::FocusIn);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(keyword, &in);
    EXPECT_EQ(keyword->text(), "");
    QApplication::sendEvent(keyword, &out);
    EXPECT_EQ(keyword->text(), kPlaceholder);
    // Text typed between the two events has to survive losing the focus; the placeholder comes
    // back just for an empty box.
    QApplication::sendEvent(keyword, &in);
    keyword->setText("测试好物2");
    QApplication::sendEvent(keyword, &out);
    EXPECT_EQ(keyword->text(), "测试好物2");
    saveArtifact(session().window(), "pool-search-row");

    auto* search = find<QAbstractButton>("按钮_商品搜索");
    m_deals.hold();
    search->click();
    EXPECT_TRUE(pump([&] { return !search->isEnabled(); }));
    m_deals.release();
    EXPECT_TRUE(pump([&] { return search->isEnabled(); }));
    // The keyword names the second stocked deal, so one of the two is found.
    EXPECT_EQ(poolSize(), 1u);
    EXPECT_EQ(session().pool().rows()[0].source, "青鸟（云搜索）");
    EXPECT_EQ(logTexts().back(), "优惠券商品搜索完成，本次搜索 1 条数据！");
}

TEST_F(DataSourcesTest, TheSelfSelectedPageNeedsAnAccountAndOpensTheSite)
{
    startProgram();
    find<QAbstractButton>("图形按钮_数据")->click();
    find<QAbstractButton>("超级按钮_自选数据")->click();
    auto* sync = find<QCheckBox>("选择框_开始同步自选");
    // The question is asked and answered inside click(), so the answer has to be set before it.
    m_dialog.setNextAnswer(MessageDialog::kOk);
    sync->click();
    // With no account the tick is taken back, and the setting stays off too.
    EXPECT_FALSE(sync->isChecked());
    ASSERT_FALSE(m_dialog.questions().empty());
    EXPECT_EQ(m_dialog.questions().back().text, "请设置青鸟账号！");
    EXPECT_FALSE(session().settings().snapshot()->选择框_开始同步自选);

    // The account selects one of the two stocked deals, so the first sync brings exactly one row.
    m_deals.setAccount("xiaoming", {"600000000002"});
    find<QLineEdit>("编辑框_青鸟账号")->setText("xiaoming");
    sync->click();
    EXPECT_TRUE(sync->isChecked());
    EXPECT_EQ(logTexts().back(), "开启自选数据同步，3分钟同步一次。");
    EXPECT_TRUE(pump([&] { return poolSize() == 1; })) << "the first sync comes five seconds later";
    EXPECT_EQ(session().pool().rows()[0].source, "青鸟（自选数据）");

    find<QAbstractButton>("按钮_自选数据")->click();
    const auto opened = m_platform->sim.shell.opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].target, "https://xuan.example.com/");
}

TEST_F(DataSourcesTest, TheCollectionFeedStartsAfterThePoolLoadWhenTicked)
{
    // The feed starts by itself after the load, so its message has to be waiting before the
    // program starts.
    m_feed.setMessages(
        {{"1", kCollectionGroup, "10001", FakeGroupFeed::feedContent("爆款 https://s.click.taobao.com/x")}});
    startProgram("[数据]\r\n青鸟商品采集群=真\r\n");
    EXPECT_TRUE(pump([&] { return poolSize() == 1; }));
    EXPECT_EQ(session().pool().rows()[0].source, "青鸟商品采集群【爆款/高转化】");
    find<QAbstractButton>("图形按钮_数据")->click();
    find<QAbstractButton>("超级按钮_云数据")->click();
    auto* box = find<QCheckBox>("选择框_采集群_青鸟商品采集群");
    EXPECT_TRUE(box->isChecked());
    // Clicking the ticked box turns the feed off in the settings as well.
    box->click();
    EXPECT_FALSE(session().settings().snapshot()->选择框_采集群_青鸟商品采集群);
}

TEST_F(DataSourcesTest, TheRecommendedDealsHelperStartsAndItsDealsArrive)
{
    startProgram();
    const auto started = m_platform->sim.processes.processes();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, (root() / "RUdiz" / "hdtj").string());
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{"xuediao"});
    EXPECT_FALSE(FileUtil::readFile(root() / "RUdiz" / "hdtj.qz").value_or("").empty());

    // A row is placed in the pool first, so that finding the new deal at row 0 proves it was put
    // on top and not appended.
    session().pool().append("", "等待中", "人工转换", "有链文案");
    // Encodes as the mailbox handler expects: GBK bytes first, then percent encoding.
    const auto payload = [](const std::string& text) {
        return TextUtil::percentEncodeAll(TextUtil::utf8ToGbk(text));
    };
    // The address is the makerWebAddress set in startProgram. The part after "-tu-=" becomes the
    // row's text.
    m_platform->sim.mailbox.send("haodantuijian", payload("www.maker.example/dingshujudiao=-tu-=置顶的好物"));
    EXPECT_TRUE(pump([&] { return poolSize() == 2; }));
    EXPECT_EQ(session().pool().rows()[0].text, "置顶的好物");
    EXPECT_EQ(session().mailbox().read("haodantuijian"), "") << "the handler empties the mailbox";

    // This command puts its text on the clipboard, as HTML within a DIV and as plain text.
    m_platform->sim.mailbox.send("haodantuijian", payload("www.maker.example/fushujudiao=-tu-=复制的好物"));
    EXPECT_TRUE(pump([&] { return logTexts().back() == "成功【复制文案-好单推荐商品】！"; }));
    EXPECT_EQ(m_platform->sim.clipboard.html().value_or(""), "<DIV>复制的好物</DIV>");
    EXPECT_EQ(m_platform->sim.clipboard.text().value_or(""), "复制的好物");
}

// At every start the helper's name under RUdiz becomes a link to the copy installed beside the
// program, replacing what was there; a helper configured elsewhere is left alone.
TEST(HelperPrograms, TheDealsHelpersNameLinksToTheInstalledCopy)
{
    QTemporaryDir dir;
    const fs::path base(dir.path().toStdString());
    const AppPaths paths(base / "program");
    ASSERT_TRUE(FileUtil::writeFileAtomic(base / "bin" / "xuediao-deals", "#!/bin/sh\n"));
    ASSERT_TRUE(FileUtil::writeFileAtomic(paths.helpers() / "hdtj", "an old copy"));
    ServiceConfig services;
    // The program's path serves to find its folder; no file named xuediao exists there in this
    // test.
    HelperPrograms::linkDeals(paths, services, base / "bin" / "xuediao");
    EXPECT_TRUE(fs::is_symlink(paths.helpers() / "hdtj"));
    // A dangling link would pass the check above. equivalent() follows the link, so it also proves
    // that the target is the installed copy.
    EXPECT_TRUE(fs::equivalent(paths.helpers() / "hdtj", base / "bin" / "xuediao-deals"));

    services.recommendedDealsHelper = (base / "elsewhere" / "hdtj").string();
    HelperPrograms::linkDeals(paths, services, base / "bin" / "xuediao");
    EXPECT_FALSE(fs::exists(base / "elsewhere"));
}

} // namespace

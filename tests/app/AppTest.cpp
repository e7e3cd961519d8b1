#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/PoolPage.h"
#include "app/PreviewWindow.h"
#include "app/ProgramFolder.h"
#include "app/StartupWindow.h"
#include "engine/ScheduledPlan.h"
#include "engine/SendEngine.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "settings/Settings.h"
#include "text/TextUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The files hold GBK while the literals here are UTF-8. A missing file reads as empty text, so a
// search for a setting in it simply fails.
std::string readGbk(const fs::path& file)
{
    return TextUtil::gbkToUtf8(FileUtil::readFile(file).value_or(""));
}

// One program folder, and a program started on it up to its loaded main window.
class AppTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first window is built.
    AppTest() { ensureApplication(); }

    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }

    // A fresh program run on the same folder: what a restart sees.
    void startProgram()
    {
        openProgram();
        // The loads queued by openProgram() run in here, and the loaded handler set there ends the
        // wait.
        pumpUntil([&] { return m_loaded; });
    }

    // Up to the main window, whose settings and pool loads are still queued for this thread.
    void openProgram()
    {
        // Ends the old run before the platform it was built on is replaced. Widget pointers taken
        // from that run are dead from here on.
        m_app.reset();
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        // The platform is new at each start, so the choice is kept in the fixture and copied over
        // before the Application is built. A test has to set it before starting.
        m_platform->withDesktop = m_withDesktop;
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        // A true left over from an earlier run would let startProgram() return before the new run
        // has loaded.
        m_loaded = false;
        m_app->setLoadedHandler([&] { m_loaded = true; });
        // The counter is not reset by a restart, so it adds up over the runs of one test.
        m_app->setQuitHandler([this] { ++m_quits; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
    }

    std::vector<std::string> logTexts()
    {
        std::vector<std::string> out;
        for (const LogRow& row : m_app->session()->log().rows()) {
            out.push_back(row.text);
        }
        return out;
    }

    MainWindow& window() { return m_app->session()->window(); }
    template <typename T> T* find(const char* name) { return control<T>(window(), name); }

    // 按钮_保存配置, and the wait until the saver's worker has written the files.
    void saveAndWait()
    {
        find<QAbstractButton>("按钮_保存配置")->click();
        // The click returns before the files are written; reading them without this wait could
        // find the old contents.
        ASSERT_TRUE(pumpUntil([&] { return m_app->session()->saver().idle(); }));
    }

    // Reverse destruction ends the program before the platform and the dialog it was built on, and
    // removes the folder last.
    QTemporaryDir m_dir;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
    int m_quits = 0;
    bool m_loaded = false;
    bool m_withDesktop = true;
};

// A round trip through several kinds of widget: what is edited must appear in the files in their
// own notation, and in the widgets again after a restart.
TEST_F(AppTest, SettingEditedInItsWidgetIsSavedAndReloaded)
{
    startProgram();
    find<QAbstractButton>("图形按钮_设置")->click();
    find<QLineEdit>("编辑框_群之间等待1")->setText("7");
    find<QCheckBox>("选择框_后台微信")->click();
    find<QAbstractButton>("单选框_微信短连接_快站")->click();
    find<QAbstractButton>("超级按钮_底部文字")->click();
    find<QPlainTextEdit>("编辑框_底部文字")->setPlainText("第一条\n【分割】\n第二条");
    saveAndWait();

    const std::string ini = readGbk(root() / "config/config.qz");
    EXPECT_NE(ini.find("群之间等待=7"), std::string::npos) << ini;
    EXPECT_NE(ini.find("后台微信=真"), std::string::npos);
    EXPECT_NE(ini.find("微信短连接_快站=真"), std::string::npos);
    // Choosing one radio button also has to write the one it replaced as 假, or a reload would find
    // two of the group chosen.
    EXPECT_NE(ini.find("微信短连接_默认=假"), std::string::npos);
    // The widget separates lines with \n and the file with \r\n; the reload below has to turn them
    // back.
    EXPECT_EQ(readGbk(root() / "config/dbwz.qz"), "第一条\r\n【分割】\r\n第二条");

    startProgram();
    EXPECT_EQ(find<QLineEdit>("编辑框_群之间等待1")->text(), "7");
    EXPECT_TRUE(find<QCheckBox>("选择框_后台微信")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>("单选框_微信短连接_快站")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("单选框_微信短连接_默认")->isChecked());
    EXPECT_EQ(find<QPlainTextEdit>("编辑框_底部文字")->toPlainText(), "第一条\n【分割】\n第二条");
    // The widget and the settings behind it are checked separately, since a field could show the
    // loaded text while the snapshot held another.
    EXPECT_EQ(m_app->session()->settings().snapshot()->编辑框_群之间等待1, "7");
}

TEST_F(AppTest, CloseAnsweredCancelSavesNothingAndOkSavesAndEndsTheHelpers)
{
    // The recommended-deals helper starts once it has a list to show.
    ServiceConfig services;
    services.dealServiceBase = "http://127.0.0.1:9/";
    ASSERT_TRUE(FileUtil::writeFileAtomic(AppPaths(root()).services(), services.fileText()));
    startProgram();
    find<QLineEdit>("编辑框_保留标题")->setText("20");
    const fs::path ini = root() / "config/config.qz";
    SimProcesses& processes = m_platform->sim.processes;
    // Helpers of this folder the program did not start (an earlier run's), another program
    // folder's, and the chat client.
    const std::vector<std::string> others = {(root() / "RUdiz/RudozurAzeza").string(),
                                             "/home/other/xuediao/RUdiz/hdtj",
                                             (root() / "RUdiz/shoutaologin").string(), "QQ"};
    for (const std::string& program : others) {
        processes.addRunning(program);
    }
    const auto running = [&] {
        std::vector<std::string> names;
        for (const SimProcess& p : processes.processes()) {
            if (p.running) {
                names.push_back(p.program);
            }
        }
        return names;
    };

    m_dialog.setNextAnswer(MessageDialog::kCancel);
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(fs::exists(ini));
    EXPECT_EQ(m_quits, 0);
    // The recommended-deals helper the program started after loading, then the ones added here.
    std::vector<std::string> all = {(root() / "RUdiz/hdtj").string()};
    all.insert(all.end(), others.begin(), others.end());
    EXPECT_EQ(running(), all);

    m_dialog.setNextAnswer(MessageDialog::kOk);
    EXPECT_TRUE(window().close());
    EXPECT_NE(readGbk(ini).find("保留标题=20"), std::string::npos);
    EXPECT_EQ(m_quits, 1);
    // The alliance login and recommended-deals helpers the program started; nothing it did not.
    EXPECT_EQ(running(), others);
    const auto questions = m_dialog.questions();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().text, "是否关闭软件？");
    EXPECT_EQ(questions.back().title, "提示：");
}

// 保存配置 returns at once and a worker writes; a close right after it still ends with every
// file holding what the session held when it closed.
TEST_F(AppTest, CloseRightAfterASaveLosesNothing)
{
    startProgram();
    SendPool& pool = m_app->session()->pool();
    find<QLineEdit>("编辑框_保留标题")->setText("20");
    pool.append("", "商品A", "人工转换", "有链文案");
    // This save covers title 20 and 商品A. The edits after it may fall while the worker is still
    // writing, so the save made on closing has to come later and win with 30 and both products.
    find<QAbstractButton>("按钮_保存配置")->click();
    find<QLineEdit>("编辑框_保留标题")->setText("30");
    pool.append("", "商品B", "人工转换", "有链文案");

    m_dialog.setNextAnswer(MessageDialog::kOk);
    EXPECT_TRUE(window().close());
    EXPECT_EQ(m_quits, 1);
    // Nothing is pumped after close(), so close() itself must have waited for the worker.
    EXPECT_TRUE(m_app->session()->saver().idle());
    EXPECT_NE(readGbk(root() / "config/config.qz").find("保留标题=30"), std::string::npos);
    std::vector<std::string> texts;
    for (const ListFile::Row& row : ListFile::read(root() / "config/fsc.qz", PoolEntry::kColumns)) {
        // Column 2 of a stored pool row is the product text.
        texts.push_back(row.at(2));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"商品A", "商品B"}));
}

// A save before loading would write default settings and an empty pool over the user's files. The
// first run therefore stores real contents, so that such a loss would show.
TEST_F(AppTest, SaveIsRefusedUntilTheSettingsAndThePoolHaveLoaded)
{
    startProgram();
    find<QLineEdit>("编辑框_保留标题")->setText("20");
    m_app->session()->pool().append("", "商品A", "人工转换", "有链文案");
    m_app->session()->pool().append("", "商品B", "人工转换", "有链文案");
    saveAndWait();
    const fs::path ini = root() / "config/config.qz";
    const fs::path pool = root() / "config/fsc.qz";
    const std::string savedIni = readGbk(ini);
    const std::string savedPool = FileUtil::readFile(pool).value_or("");
    ASSERT_NE(savedIni.find("保留标题=20"), std::string::npos);

    // openProgram() and not startProgram(): the loads must still be waiting when the button is
    // pressed.
    openProgram();
    find<QAbstractButton>("按钮_保存配置")->click(); // before the loads have run
    // Compared with the whole earlier contents, so even a partial rewrite would be noticed.
    EXPECT_EQ(readGbk(ini), savedIni);
    EXPECT_EQ(FileUtil::readFile(pool).value_or(""), savedPool);
    // The refusal is expected at the front, as the log puts newer rows before older ones.
    EXPECT_EQ(logTexts().front(), "设置和发送池还在加载，暂不保存！");

    // Loading a pool that has entries asks this question, so the answer is queued before the loop
    // runs the load. Cancel keeps both products.
    m_dialog.setNextAnswer(MessageDialog::kCancel); // 是否删除旧数据？ keep them
    pumpUntil([&] { return m_loaded; });
    EXPECT_EQ(m_app->session()->pool().size(), 2u);
    EXPECT_EQ(find<QLineEdit>("编辑框_保留标题")->text(), "20");
}

// This minute and the next, as a plan's time: the runner's first round falls in one of them.
std::vector<std::string> thisMinuteAndTheNext(const LocalDateTime& now)
{
    std::vector<std::string> times;
    for (int ahead = 0; ahead < 2; ++ahead) {
        // The remainder carries the time over midnight: at 23:59 the second pass gives (1439 + 1)
        // % 1440 = 0, which is 00:00 and not 24:00.
        const int minutes = (now.hour * 60 + now.minute + ahead) % (24 * 60);
        // Pads to two digits, so 7 becomes 07.
        const auto twoDigits = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
        times.push_back(twoDigits(minutes / 60) + ":" + twoDigits(minutes % 60));
    }
    return times;
}

// The group is added in memory only, and neither a save button nor a close follows. If the next
// run knows it, the plan must have saved before it asked for the shutdown.
TEST_F(AppTest, TheShutdownPlanSavesTheGroupsEditedSinceStartUp)
{
    startProgram();
    MainSession& session = *m_app->session();
    // Gives the simulated desktop a chat with the same name as the group added below.
    m_platform->sim.desktop.openQqChat("新群");
    // The account, PID and channel must be filled in before the box is ticked, because a box whose
    // checks fail stays off, as a later test shows.
    session.settings().update([&](Settings& s) {
        s.编辑框_联盟账号 = "账号";
        s.编辑框_联盟密码 = "密码";
        s.编辑框_ccess_token = "token";
        s.组合框_pidQQ群 = "Q默认(mm_1_1_1)";
        s.选择框_QQ = true;
        for (const std::string& time : thisMinuteAndTheNext(m_platform->runtime().clock().localNow())) {
            s.超级列表框_定时.push_back(ScheduledPlan::row(time, "关闭电脑", ""));
        }
    });
    session.groupLists().qq().append("新群");

    find<QCheckBox>("选择框_定时")->click();
    ASSERT_TRUE(session.planRunner().isOn());
    // The simulated power only records the request, so the test lives on. The group file has to be
    // written by then, since the restart follows at once.
    ASSERT_TRUE(pumpUntil([&] { return !m_platform->sim.power.requests().empty(); }));

    startProgram();
    const std::vector<GroupEntry> groups = m_app->session()->groupLists().qq().rows();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "新群");
}

// Ready to start but for the QQ group list, which is empty.
void tickQqWithoutGroups(SettingsStore& settings)
{
    settings.update([](Settings& s) {
        s.编辑框_联盟账号 = "账号";
        s.编辑框_联盟密码 = "密码";
        s.编辑框_ccess_token = "token";
        s.组合框_pidQQ群 = "Q默认(mm_1_1_1)";
        s.选择框_QQ = true;
    });
}

// The start button and the plan box go through the same check for groups; after a refusal both
// must look and be off.
TEST_F(AppTest, StartAndPlanBoxRefusedByTheirChecksStayOff)
{
    startProgram();
    tickQqWithoutGroups(m_app->session()->settings());
    auto* start = find<QAbstractButton>("按钮_开始发送");
    EXPECT_EQ(start->text(), "开始发送");

    m_dialog.setNextAnswer(MessageDialog::kOk);
    // The question is asked and answered within the click, so nothing has to be pumped before the
    // checks.
    start->click();
    ASSERT_FALSE(m_dialog.questions().empty());
    EXPECT_EQ(m_dialog.questions().back().text, "请添加要发送的QQ群！");
    // This title has no colon, unlike the one of the question asked on closing.
    EXPECT_EQ(m_dialog.questions().back().title, "提示");
    EXPECT_EQ(start->text(), "开始发送");
    EXPECT_EQ(m_app->session()->engine().state(), SendEngine::RunState::Idle);

    auto* plans = find<QCheckBox>("选择框_定时");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    plans->click();
    EXPECT_EQ(m_dialog.questions().back().text, "请添加要发送的QQ群！");
    // A click ticks the box by itself, so the program has to take the tick back after refusing.
    EXPECT_FALSE(plans->isChecked());
    EXPECT_FALSE(m_app->session()->planRunner().isOn());
}

// Two things are wrong at once here, the missing display and the empty group list; the message
// shows which is checked first.
TEST_F(AppTest, WithoutADisplayTheChatChannelsAreRefusedBeforeTheWindowChecks)
{
    m_withDesktop = false;
    startProgram();
    tickQqWithoutGroups(m_app->session()->settings());

    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("按钮_开始发送")->click();
    ASSERT_FALSE(m_dialog.questions().empty());
    EXPECT_EQ(m_dialog.questions().back().text, "没有可用的桌面显示，无法向QQ群和微信群发送！");
    EXPECT_EQ(find<QAbstractButton>("按钮_开始发送")->text(), "开始发送");
}

// The pool changes at once but the list follows through the event loop. Pool contents can be
// checked directly, while row numbers hold only after the list has caught up.
TEST_F(AppTest, PoolListFollowsThePoolAndItsMenuActsOnTheSelection)
{
    startProgram();
    SendPool& pool = m_app->session()->pool();
    for (const char* text : {"商品A", "商品B", "商品C", "商品D"}) {
        pool.append("", text, "人工转换", "有链文案");
    }
    // Taking an entry marks it 已发 and leaves it in the pool, so the list still has four rows.
    pool.takeNext(); // 商品A is sent
    auto* list = find<QTableView>("超级列表框_发送池");
    pumpUntil([&] { return list->model()->rowCount() == 4; });
    EXPECT_EQ(find<QLabel>("标签_发送池")->text(), "发送池：4 条");
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "已发");
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), "商品信息（双击数据查看图片和文案）");
    // Column 0 is the status and column 2 the text; the hidden column between them still counts in
    // the indexes used here.
    EXPECT_TRUE(list->isColumnHidden(1));
    find<QAbstractButton>("图形按钮_数据")->click();
    saveArtifact(window(), "page-data-pool");

    auto* menu = find<QMenu>("发送池菜单");
    ASSERT_NE(menu, nullptr);
    const auto action = [&](const char* text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        ADD_FAILURE() << "no menu item " << text;
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // requires.
        return static_cast<QAction*>(nullptr);
    };
    // Joins status and text, as in 未发商品B, so one comparison covers order and state. It reads the
    // pool itself and needs no pumping.
    const auto texts = [&] {
        std::vector<std::string> all;
        for (const PoolEntry& e : pool.rows()) {
            all.push_back(e.status + e.text);
        }
        return all;
    };

    // 优先发送: the selected waiting row D goes ahead of B and C.
    list->selectRow(3);
    action("优先发送")->trigger();
    EXPECT_EQ(texts(), (std::vector<std::string>{"已发商品A", "未发商品D", "未发商品B", "未发商品C"}));

    // 删除选中: rows 1 and 3 of the list.
    pumpUntil([&] { return list->model()->index(1, 2).data().toString() == "商品D"; });
    // The list now reads A, D, B, C, so rows 1 and 3 are D and C. The selection left from the move
    // is dropped first, or it could be deleted along with them.
    list->clearSelection();
    // Select adds to the selection without clearing it, so the second call keeps this row; Rows
    // widens one cell to its whole row.
    list->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(list->model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    action("删除选中")->trigger();
    EXPECT_EQ(texts(), (std::vector<std::string>{"已发商品A", "未发商品B"}));

    action("删除已发")->trigger();
    EXPECT_EQ(texts(), (std::vector<std::string>{"未发商品B"}));

    // Deleting everything asks first. Cancel must keep the one entry that is left, and only OK
    // empties the pool.
    m_dialog.setNextAnswer(MessageDialog::kCancel);
    action("删除所有")->trigger();
    EXPECT_EQ(pool.size(), 1u);
    m_dialog.setNextAnswer(MessageDialog::kOk);
    action("删除所有")->trigger();
    EXPECT_EQ(pool.size(), 0u);
    pumpUntil([&] { return list->model()->rowCount() == 0; });
    EXPECT_EQ(find<QLabel>("标签_发送池")->text(), "发送池：0 条");
}

// Covers the picture, the text in both directions and the place of the window, and then an entry
// whose picture lies outside the cache.
TEST_F(AppTest, PreviewShowsTheEntryAndSavesTheCorrectedText)
{
    startProgram();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const fs::path inCache = root() / "cache/images/tp_1.qz";
    // The format is named because Qt cannot tell it from the .qz ending.
    ASSERT_TRUE(picture.save(QString::fromStdString(inCache.string()), "PNG"));
    // A valid picture that could be loaded, so the empty label at the end can only mean that its
    // path was refused.
    const fs::path outside = fs::path(m_dir.path().toStdString()) / "outside.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(outside.string()), "PNG"));

    SendPool& pool = m_app->session()->pool();
    // The picture field holds one source per line; the main picture shown must come from the
    // first, the file in the cache.
    pool.append(inCache.string() + "\r\nhttp://img.example/2.jpg", "第一行\r\n第二行", "人工转换",
                "有链文案");
    pool.append(outside.string(), "外部图片", "人工转换", "有链文案");
    auto* list = find<QTableView>("超级列表框_发送池");
    pumpUntil([&] { return list->model()->rowCount() == 2; });
    auto* page = window().findChild<PoolPage*>();

    page->openPreview(0);
    PreviewWindow* preview = page->preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "文案预览");
    EXPECT_EQ(preview->size(), QSize(374, 704));
    // QRect::right() is the last column inside the frame, so + 1 is the first one outside it and +
    // 5 leaves the gap.
    EXPECT_EQ(preview->x(), window().frameGeometry().right() + 1 + 5);
    EXPECT_FALSE(control<QLabel>(*preview, "图片框_主图")->pixmap().isNull());
    auto* text = control<QPlainTextEdit>(*preview, "编辑框_文案");
    EXPECT_EQ(text->toPlainText(), "第一行\n第二行");
    saveArtifact(*preview, "preview");

    text->setPlainText("第一行\n改过的第二行");
    control<QAbstractButton>(*preview, "按钮_保存文案")->click();
    // The editor works with \n, so saving has to restore the \r\n that pool texts use.
    EXPECT_EQ(pool.rows().at(0).text, "第一行\r\n改过的第二行");
    // Saving closes the preview, but it goes away only when the loop runs. The preview and text
    // pointers must not be used after this wait.
    pumpUntil([&] { return page->preview() == nullptr; });

    // A picture path from outside the program's cache is not opened.
    page->openPreview(1);
    ASSERT_NE(page->preview(), nullptr);
    EXPECT_TRUE(control<QLabel>(*page->preview(), "图片框_主图")->pixmap().isNull());
    page->preview()->close();
}

TEST_F(AppTest, PlaceholderButtonsCopyTheirPlaceholder)
{
    startProgram();
    const std::pair<const char*, const char*> cases[] = {
        {"按钮_有券_宝贝标题", "#宝贝标题#"},
        {"按钮_有券_商品原价", "#商品原价#"},
        {"按钮_有券_券后价格", "#券后价格#"},
        {"按钮_有券_淘口令", "#淘口令#"},
        {"按钮_有券_优惠券价格", "#优惠券价格#"},
        {"按钮_有券_下单连接", "#下单连接#"},
        {"按钮_有券_推荐语句", "#推荐语句#"},
        {"按钮_有券_时间", "#时间#"},
        {"按钮_无券_宝贝标题", "#宝贝标题#"},
        {"按钮_无券_商品原价", "#商品原价#"},
        {"按钮_无券_折扣价格", "#折扣价格#"},
        {"按钮_无券_淘口令", "#淘口令#"},
        {"按钮_无券_下单连接", "#下单连接#"},
        {"按钮_无券_推荐语句", "#推荐语句#"},
        {"按钮_无券_时间", "#时间#"},
    };
    for (const auto& [button, placeholder] : cases) {
        find<QAbstractButton>(button)->click();
        // The button name is added to the message, since a failure inside the loop would not show
        // which case it was.
        EXPECT_EQ(m_platform->sim.clipboard.text(), placeholder) << button;
    }
    const Settings defaults; // the form's templates before anything is loaded
    find<QAbstractButton>("按钮_有券复制默认模板")->click();
    // Compared with freshly built Settings, so the check follows a change of the default template.
    EXPECT_EQ(m_platform->sim.clipboard.text(), defaults.编辑框_有券文案微信);
    find<QAbstractButton>("按钮_无券复制默认模板")->click();
    EXPECT_EQ(m_platform->sim.clipboard.text(), defaults.编辑框_无券文案微信);
    // Pins part of the wording itself, because the comparison above would pass with any text the
    // two have in common.
    EXPECT_NE(defaults.编辑框_无券文案微信.find("〖复制这条信息,打开[手/机/Tao/Bao]即可抢购。〗"),
              std::string::npos);
}

TEST_F(AppTest, EveryPageIsGrabbedForReview)
{
    startProgram();
    m_app->session()->pool().append("", "【商品】示例商品\r\n【券后】9.9元", "青鸟（云数据）", "有链文案");
    const std::pair<const char*, const char*> pages[] = {
        {"图形按钮_首页", "page-home"},
        {"图形按钮_文案", "page-templates"},
        {"图形按钮_设置", "page-settings-basic"},
    };
    for (const auto& [button, name] : pages) {
        find<QAbstractButton>(button)->click();
        // Lets the page change be laid out before the picture is taken.
        QApplication::processEvents();
        saveArtifact(window(), name);
    }
    // The settings page is the last one opened by the loop, so its sub-page button is on the page
    // now showing.
    find<QAbstractButton>("超级按钮_底部文字")->click();
    saveArtifact(window(), "page-settings-bottom-text");
    saveArtifact(*m_app->startupWindow(), "startup");
    EXPECT_EQ(find<QLabel>("标签_发送池")->text(), "发送池：1 条");
}

TEST_F(AppTest, StartUpLaysOutTheFolderAndForgetsTheLastSession)
{
    fs::create_directories(root() / "cache/cf");
    FileUtil::writeFileAtomic(root() / "cache/cf/cf.qz", "\r\n123456789");
    FileUtil::writeFileAtomic(root() / "主图_1515564309000.jpg", "old poster");
    FileUtil::writeFileAtomic(root() / "cache/images/主图_1515564309001.jpg", "old poster where posters go");
    FileUtil::writeFileAtomic(root() / "cache/images/tp_kept.qz", "kept");
    FileUtil::writeFileAtomic(root() / "主图.png", "kept");
    FileUtil::writeFileAtomic(root() / "config/huodong.qz", "old promotion");
    startProgram();

    for (const char* folder : {"config", "QQ群文件夹", "RUdiz", "cache/api", "cache/images", "cache/quan",
                               "cache/item", "cache/cf", "CQair", "CQPro", "Qzone", "html"}) {
        EXPECT_TRUE(fs::is_directory(root() / folder)) << folder;
    }
    for (const char* file : {"html/name.html", "html/1.png", "html/2.png", "html/3.png"}) {
        EXPECT_GT(fs::file_size(root() / file), 100u) << file;
    }
    EXPECT_FALSE(fs::exists(root() / "cache/cf/cf.qz"));
    EXPECT_TRUE(pumpUntil([&] {
        return !fs::exists(root() / "主图_1515564309000.jpg") &&
               !fs::exists(root() / "cache/images/主图_1515564309001.jpg");
    }));
    EXPECT_TRUE(fs::exists(root() / "主图.png"));
    EXPECT_TRUE(fs::exists(root() / "cache/images/tp_kept.qz"));
    EXPECT_FALSE(fs::exists(root() / "config/huodong.qz"));
    EXPECT_EQ(window().size(), QSize(852, 704));
    EXPECT_EQ(window().windowTitle().toStdString(), "雪貂发单软件 — V 5.6");
    EXPECT_EQ(m_app->startupWindow()->windowTitle().toStdString(), "雪貂发单软件 — V 5.6");
    EXPECT_FALSE(m_app->startupWindow()->isVisible());
    auto* log = find<QTableView>("超级列表框_日记");
    pumpUntil([&] { return log->model()->rowCount() > 0; });
    EXPECT_EQ(log->model()->index(log->model()->rowCount() - 1, 1).data().toString(), "欢迎使用！");
    // The first start writes services.ini and says so once, not key by key.
    const std::vector<std::string> lines = logTexts();
    const auto starting = [&](std::string_view start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_EQ(starting("首次启动："), 1);
    EXPECT_EQ(starting("services.ini"), 0);
}

// Uses ProgramFolder directly, without a running program. Files inside the caches go while the
// folders stay, and the pool file goes with them.
TEST_F(AppTest, CacheCleaningEmptiesTheCachesAndDropsThePool)
{
    const AppPaths paths(root());
    paths.createLayout();
    FileUtil::writeFileAtomic(root() / "cache/api/a.qz", "x");
    FileUtil::writeFileAtomic(root() / "CQPro/data/app/log.db", "x");
    FileUtil::writeFileAtomic(root() / "CQair/keep.txt", "x");
    FileUtil::writeFileAtomic(root() / "config/fsc.qz", "x");
    std::vector<std::string> status;
    ProgramFolder(paths).cleanCache([&](const std::string& text) { status.push_back(text); });
    EXPECT_FALSE(fs::exists(root() / "cache/api/a.qz"));
    EXPECT_TRUE(fs::is_directory(root() / "cache/api"));
    EXPECT_FALSE(fs::exists(root() / "CQPro/data/app/log.db"));
    // CQair is not among the folders emptied, although its name is close to CQPro.
    EXPECT_TRUE(fs::exists(root() / "CQair/keep.txt"));
    EXPECT_FALSE(fs::exists(root() / "config/fsc.qz"));
    // Two of the three deletions are reported, in this order; the pool file is dropped without a
    // status line.
    EXPECT_EQ(status, (std::vector<std::string>{"删除：CQPro/data/app/log.db", "删除：cache/api/a.qz"}));
}

// The temporary files of writes a crash cut short are gone after the next start; files that
// only look a little like them stay.
TEST_F(AppTest, StartUpDeletesTheTemporaryFilesACrashLeft)
{
    const AppPaths paths(root());
    paths.createLayout();
    // The form that is deleted ends in .tmp, a number, a dash and another number, as in tmp4242-0,
    // in whichever of these folders it lies.
    const char* const leftovers[] = {"config/fsc.qz.tmp4242-0", "config/config.qz.tmp17-3",
                                     "cache/api/abc.qz.tmp99-12", "RUdiz/cookie.qz.tmp5-1"};
    // Each name misses one part: no numbers at all, no dash and second number, no first number,
    // and a letter where the first number belongs.
    const char* const kept[] = {"config/notes.tmp", "config/a.tmp12", "config/b.tmp-1", "cache/api/c.tmpx-1"};
    for (const char* file : leftovers) {
        FileUtil::writeFileAtomic(root() / file, "x");
    }
    for (const char* file : kept) {
        FileUtil::writeFileAtomic(root() / file, "x");
    }
    ProgramFolder(paths).prepare({});
    for (const char* file : leftovers) {
        EXPECT_FALSE(fs::exists(root() / file)) << file;
    }
    for (const char* file : kept) {
        EXPECT_TRUE(fs::exists(root() / file)) << file;
    }
}

// The refusal must come first in start(): no folder has been created and no startup window exists
// afterwards.
TEST_F(AppTest, TemporaryFolderIsRefusedBeforeAnythingIsWritten)
{
    const fs::path inTemp = fs::path(m_dir.path().toStdString()) / "Temp" / "xuediao";
    // Built by hand, because openProgram() uses root() and expects the start to succeed.
    m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
    Application app(AppPaths(inTemp), *m_platform, m_dialog, "/nonexistent", 0);
    m_dialog.setNextAnswer(MessageDialog::kOk);
    EXPECT_FALSE(app.start());
    ASSERT_EQ(m_dialog.questions().size(), 1u);
    EXPECT_EQ(m_dialog.questions()[0].text, "请先解压后再运行软件！");
    EXPECT_FALSE(fs::exists(inTemp));
    EXPECT_EQ(app.startupWindow(), nullptr);
}

// A folder counts when its name begins with temp in any letter case, so TEMP and temp.x match and
// mytemp does not. /tmp does not match either, so programs started in a temporary directory there
// are not refused.
TEST(ProgramFolderTest, TemporaryFolderIsAnyPathWithSlashTemp)
{
    const std::pair<const char*, bool> cases[] = {
        {"/home/u/Temp/xuediao", true}, {"/home/u/TEMP", true},  {"/var/temp.x/a", true},
        {"/home/u/mytemp/a", false},    {"/tmp/xuediao", false}, {"/home/u/xuediao", false},
    };
    for (const auto& [path, temporary] : cases) {
        EXPECT_EQ(ProgramFolder::isTemporary(path), temporary) << path;
    }
}

} // namespace

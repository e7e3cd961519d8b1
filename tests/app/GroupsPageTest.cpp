#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/GroupChannelButtons.h"
#include "app/GroupSendBar.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/QqBotGroupAdder.h"
#include "app/QqBotGroupsWindow.h"
#include "channels/MobileTaobaoChannel.h"
#include "fakes/FakeH5Gateway.h"
#include "fakes/FakeOneBot.h"
#include "log/ActivityLog.h"
#include "settings/FileUtil.h"
#include "settings/ListFile.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Answers the next dialog of a kind (found by its object name) that shows up while it lives:
// types text into its box and clicks one of its buttons, from inside the dialog's event loop.
class DialogAnswer {
public:
    // Has to be alive before the click or menu action that opens the dialog, because that call
    // doesn't return until the dialog is closed. The timer fires within the dialog's own event
    // loop, looks for a visible dialog with the right object name and otherwise tries again 5 ms
    // later.
    DialogAnswer(const char* dialogName, const char* boxName, QString text, const char* buttonName)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [=, this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != dialogName) {
                    continue;
                }
                // Stopped before the button is clicked, so that one object answers one dialog.
                m_timer.stop();
                // Read before the click, while the dialog is still there to be asked.
                title = dialog->windowTitle();
                control<QPlainTextEdit>(*dialog, boxName)->setPlainText(text);
                control<QAbstractButton>(*dialog, buttonName)->click();
            }
        });
        m_timer.start(5);
    }

    // The answered dialog's window title; it stays empty if none showed up, so comparing it also
    // proves that the dialog opened.
    QString title;

private:
    QTimer m_timer;
};

class GroupsPageTest : public ::testing::Test {
protected:
    GroupsPageTest() { ensureApplication(); }

    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }

    // A second call in the same test acts as a restart: the temporary folder stays, so the new
    // application reads what the former one saved.
    void startProgram(bool withDesktop = true)
    {
        // The old application uses the old platform, so it has to be gone before the next line
        // replaces that platform.
        m_app.reset();
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        // Set before the application is built, so that it finds the desktop present or absent from
        // the start.
        m_platform->withDesktop = withDesktop;
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
        pumpUntil([&] { return loaded; });
        find<QAbstractButton>("图形按钮_群发")->click();
    }

    void writeServices(const ServiceConfig& services) const
    {
        fs::create_directories(root() / "config");
        ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config" / "services.ini", services.fileText()));
    }

    // The bot's group window once its status no longer says it is reading.
    QqBotGroupsWindow& botGroupsRead()
    {
        QqBotGroupsWindow* botWindow = m_app->session()->qqBotGroups().window();
        auto* status = control<QLabel>(*botWindow, "标签_机器人群状态");
        pumpUntil([&] { return !status->text().startsWith("正在读取"); });
        return *botWindow;
    }

    MainWindow& window() { return m_app->session()->window(); }
    GroupLists& lists() { return m_app->session()->groupLists(); }
    template <typename T> T* find(const char* name) { return control<T>(window(), name); }

    // Opens the sub-page first, so the table is on screen with a real layout when a test clicks in
    // it or takes its picture.
    QTableView* showList(const char* subPageButton, const char* list)
    {
        find<QAbstractButton>(subPageButton)->click();
        return find<QTableView>(list);
    }

    // The list's rows once its view shows them all.
    QTableView* waitForRows(const char* list, int rows)
    {
        auto* view = find<QTableView>(list);
        pumpUntil([&] { return view->model()->rowCount() == rows; });
        return view;
    }

    static std::vector<std::string> column(const QTableView& view, int column)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            texts.push_back(view.model()->index(row, column).data().toString().toStdString());
        }
        return texts;
    }

    // Looks the item up by its exact text. A miss marks the test as failed and gives null.
    QAction* menuItem(const char* menu, const char* text)
    {
        for (QAction* action : find<QMenu>(menu)->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << "no menu item " << text;
        return nullptr;
    }

    // Looks through the whole log for an exact text, so other messages may come before or after
    // it.
    bool logHas(const std::string& text)
    {
        const auto rows = m_app->session()->log().rows();
        return std::any_of(rows.begin(), rows.end(), [&](const LogRow& row) { return row.text == text; });
    }

    QTemporaryDir m_dir;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
};

TEST_F(GroupsPageTest, MenuDeletesTheCurrentRowAndClearingAsksFirst)
{
    startProgram();
    for (const char* name : {"群A", "群B", "群C"}) {
        lists().qq().append(name);
    }
    QTableView* view = waitForRows("超级列表框_qq群", 3);
    // The menu works on the view's current row; index 1 is 群B.
    view->setCurrentIndex(view->model()->index(1, 1));
    menuItem("QQ群菜单", "删除选中")->trigger();
    waitForRows("超级列表框_qq群", 2);
    // The first column is a number given when the group was added, not its position: after 群B is
    // deleted, 群C is still 3.
    EXPECT_EQ(column(*view, 0), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(column(*view, 1), (std::vector<std::string>{"群A", "群C"}));

    // With 取消 the list keeps its two rows, so a wrong click on the menu loses nothing.
    m_dialog.setNextAnswer(MessageDialog::kCancel);
    menuItem("QQ群菜单", "清空QQ群")->trigger();
    EXPECT_EQ(lists().qq().size(), 2u);
    ASSERT_FALSE(m_dialog.questions().empty());
    EXPECT_EQ(m_dialog.questions().back().text, "是否清空QQ群？");
    EXPECT_EQ(m_dialog.questions().back().title, "提示：");

    lists().weChat().append("微信群");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("按钮_清空微信群")->click();
    EXPECT_EQ(lists().weChat().size(), 0u);
    EXPECT_EQ(m_dialog.questions().back().text, "是否清空微信群？");
    // Clearing the WeChat list leaves the QQ list alone.
    EXPECT_EQ(lists().qq().size(), 2u);
}

TEST_F(GroupsPageTest, DoubleClickedRowTakesThePickedPid)
{
    startProgram();
    lists().qq().append("群A");
    lists().qq().append("群B");
    auto* bar = window().findChild<GroupSendBar*>();
    ASSERT_NE(bar, nullptr);
    // The prompt stays at index 0 and the entries follow it, so index 2 is 推广位二.
    bar->setPidEntries({"推广位一(mm_1_2_3)", "推广位二(mm_1_2_4)"});
    auto* box = find<QComboBox>("组合框_分群pid");
    EXPECT_FALSE(box->isEnabled());

    QTableView* view = showList("超级按钮_QQ群设置", "超级列表框_qq群");
    waitForRows("超级列表框_qq群", 2);
    // Moved off the prompt beforehand, so that index 0 after the double click proves that the box
    // was reset.
    box->setCurrentIndex(2);
    // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
    // view.
    const QPoint row1 = view->visualRect(view->model()->index(1, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->currentIndex(), 0);

    // The prompt assigns nothing and leaves the box waiting.
    Q_EMIT box->activated(0);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(lists().qq().at(1)->pid, "");

    // Setting the index from code doesn't emit activated(), which Qt keeps for the user's own
    // choice, so the signal is emitted by hand.
    box->setCurrentIndex(2);
    Q_EMIT box->activated(2);
    // One pick serves one double click: the box is off again, and row 0 keeps its empty pid.
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(lists().qq().at(1)->pid, "推广位二(mm_1_2_4)");
    EXPECT_EQ(lists().qq().at(0)->pid, "");
    // The list changes at once, while the table shows the new pid after the event loop has run.
    pumpUntil([&] { return view->model()->index(1, 2).data().toString() == "推广位二(mm_1_2_4)"; });
}

TEST_F(GroupsPageTest, TailEditorSetsKeepsOrClearsTheTail)
{
    struct Case {
        const char* typed;
        const char* button;
        const char* tail;
    };
    // The cases build on each other and have to stay in this order: the first sets the tail, 取消
    // keeps it, and an empty text with 确定 clears it. A typed \n is kept in the list as \r\n.
    const Case cases[] = {
        {"尾巴一\n尾巴二", "按钮_确定", "尾巴一\r\n尾巴二"},
        {"不要的", "按钮_取消", "尾巴一\r\n尾巴二"},
        {"", "按钮_确定", ""},
    };
    startProgram();
    lists().weChat().append("群A");
    lists().weChat().append("群B");
    QTableView* view = showList("超级按钮_微信群设置", "超级列表框_微信群");
    waitForRows("超级列表框_微信群", 2);
    // The menu takes its group from the current row, so the dialog's title has to name 群B.
    view->setCurrentIndex(view->model()->index(1, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Made anew for each case, since an answerer stops after its first dialog.
        DialogAnswer answer("TailEditorWindow", "编辑框_尾巴", c.typed, c.button);
        menuItem("微信群菜单", "设置尾巴")->trigger();
        EXPECT_EQ(answer.title, "设置微信群：【群B】尾巴");
        EXPECT_EQ(lists().weChat().at(1)->tail, c.tail);
        EXPECT_EQ(lists().weChat().at(0)->tail, "");
    }
}

TEST_F(GroupsPageTest, AddingByNameKeepsTheNameAsTypedAndRestoresThePlaceholder)
{
    struct Case {
        const char* box;
        const char* button;
        const char* placeholder;
        const char* askForName;
        GroupKind kind;
    };
    // The QQ and WeChat rows differ in their controls and wording; the steps below are the same
    // for both.
    const Case cases[] = {
        {"编辑框_QQ群名称", "按钮_添加QQ群名称", "在这里输入要添加的QQ群名称", "请输入要添加的QQ群名称",
         GroupKind::Qq},
        {"编辑框_微信群名称", "按钮_添加微信群名称", "在这里输入要添加的微信群名称",
         "请输入要添加的微信群名称", GroupKind::WeChat},
    };
    startProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = find<QLineEdit>(c.box);
        auto* add = find<QAbstractButton>(c.button);
        EXPECT_EQ(box->text(), c.placeholder);
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(box, &in);
        EXPECT_EQ(box->text(), "");
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(box, &out);
        EXPECT_EQ(box->text(), c.placeholder);

        // The box shows its placeholder at this point. Adding must treat that as no name and ask
        // for one, not add a group called after the placeholder.
        m_dialog.setNextAnswer(MessageDialog::kOk);
        add->click();
        EXPECT_EQ(m_dialog.questions().back().text, c.askForName);
        EXPECT_EQ(m_dialog.questions().back().title, "");
        EXPECT_EQ(lists().list(c.kind).size(), 0u);

        // Gaining the focus empties the box first, as it would for a user about to type.
        QApplication::sendEvent(box, &in);
        box->setText("  群 A");
        add->click();
        ASSERT_EQ(lists().list(c.kind).size(), 1u);
        // The leading blanks and the inner one are part of the name and must not be trimmed.
        EXPECT_EQ(lists().list(c.kind).at(0)->name, "  群 A");
        EXPECT_EQ(box->text(), c.placeholder);
    }
}

TEST_F(GroupsPageTest, ListsAreSavedWithTheSettingsAndReloaded)
{
    startProgram();
    lists().qq().append("  QQ群一");
    lists().qq().append("QQ群二");
    // Removing the first group leaves a list that starts with number 2, which shows below that the
    // number itself is saved and not counted afresh.
    lists().qq().removeAt(0);
    lists().qq().setPid(0, "推广位(mm_1_2_3)");
    lists().weChat().append("微信群");
    lists().weChat().setTail(0, "尾巴\r\n第二行");
    lists().mobileTaobao().append("手淘群", "1234567");
    find<QAbstractButton>("选择框_微信")->click();
    find<QAbstractButton>("选择框_分群PID")->click();
    find<QAbstractButton>("按钮_保存配置")->click();
    // Saving goes on after the click returns, so the files are read once the saver is idle.
    ASSERT_TRUE(pumpUntil([&] { return m_app->session()->saver().idle(); }));

    const fs::path config = root() / "config";
    // The columns are number, name, pid and tail. The mobile Taobao file has the group's own
    // number as a fifth.
    EXPECT_EQ(ListFile::read(config / "txq.qz", 4),
              (std::vector<ListFile::Row>{{"2", "QQ群二", "推广位(mm_1_2_3)", ""}}));
    EXPECT_EQ(ListFile::read(config / "wxq.qz", 4),
              (std::vector<ListFile::Row>{{"1", "微信群", "", "尾巴\r\n第二行"}}));
    EXPECT_EQ(ListFile::read(config / "stq.qz", 5),
              (std::vector<ListFile::Row>{{"1", "手淘群", "", "", "1234567"}}));

    // Restarts on the same folder, so the values below come from the saved files and not from
    // memory.
    startProgram();
    EXPECT_FALSE(find<QAbstractButton>("选择框_QQ")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>("选择框_微信")->isChecked());
    EXPECT_TRUE(find<QAbstractButton>("选择框_分群PID")->isChecked());
    QTableView* qq = waitForRows("超级列表框_qq群", 1);
    EXPECT_EQ(qq->model()->index(0, 0).data().toString(), "2");
    EXPECT_EQ(qq->model()->index(0, 2).data().toString(), "推广位(mm_1_2_3)");
    QTableView* weChat = waitForRows("超级列表框_微信群", 1);
    EXPECT_EQ(lists().weChat().at(0)->tail, "尾巴\r\n第二行");
    // The list keeps \r\n between the tail's lines, while the tooltip shows them with a plain \n.
    EXPECT_EQ(weChat->model()->index(0, 3).data(Qt::ToolTipRole).toString(), "尾巴\n第二行");
    QTableView* mobile = waitForRows("超级列表框_手淘群", 1);
    EXPECT_EQ(mobile->model()->headerData(4, Qt::Horizontal).toString(), "手淘群号");
    EXPECT_EQ(mobile->model()->index(0, 4).data().toString(), "1234567");
}

TEST_F(GroupsPageTest, ChannelButtonsFillTheListsAndOpenTheGroups)
{
    startProgram();
    SimDesktop& desktop = m_platform->sim.desktop;
    // The QQ button fills its list from the chats open on the desktop, so two are opened first.
    desktop.openQqChat("QQ群一");
    desktop.openQqChat("QQ群二");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("按钮_添加QQ群")->click();
    ASSERT_EQ(lists().qq().size(), 2u);
    // The list is replaced and not added to, which is why the question comes even though it is
    // empty here.
    EXPECT_EQ(m_dialog.questions().back().text, "将会清空QQ群列表，是否确继续？");

    {
        // The block ends this answerer before the next one starts, so the two can't compete for
        // the same dialog.
        DialogAnswer cancel("GroupNamesWindow", "编辑框_微信群列表", "不加的群", "按钮_取消添加");
        find<QAbstractButton>("按钮_添加微信群")->click();
        EXPECT_EQ(cancel.title, "添加微信群【一行一个微信群名称】");
        EXPECT_EQ(lists().weChat().size(), 0u);
    }
    DialogAnswer add("GroupNamesWindow", "编辑框_微信群列表", "微信群甲\n\n微信群乙", "按钮_确定添加");
    menuItem("微信群菜单", "添加微信群")->trigger();
    // Three lines were typed and the middle one is blank. It adds no group, so the list has 2
    // entries, while the log line checked below counts 3.
    ASSERT_EQ(lists().weChat().size(), 2u);
    EXPECT_EQ(lists().weChat().at(1)->name, "微信群乙");
    EXPECT_TRUE(logHas("添加微信群完成，添加群数：3 个！"));

    // The shortcut goes into the folder under the program's root from which the button opens its
    // groups.
    const std::string folder = (root() / "QQ群文件夹").string();
    const std::string shortcut = m_platform->sim.shell.addQqGroupShortcut(folder, "QQ群三");
    auto* open = find<QAbstractButton>("按钮_打开QQ群");
    open->click();
    // The opening waits on a worker; the button is back once it is over.
    EXPECT_FALSE(open->isEnabled());
    pumpUntil([&] { return open->isEnabled(); });
    EXPECT_TRUE(logHas("打开QQ群完成，打开群数：1 个！"));

    find<QAbstractButton>("按钮_打开QQ群文件夹")->click();
    std::vector<std::string> opened;
    for (const SimShellOpen& o : m_platform->sim.shell.opened()) {
        opened.push_back(o.target);
    }
    // In order of the clicks: the first button opened the shortcut inside the folder, the second
    // the folder itself.
    EXPECT_EQ(opened, (std::vector<std::string>{shortcut, folder}));
}

// 窗口粘贴 or QQ机器人: saved with the settings; with the bot the buttons that open QQ windows are off.
TEST_F(GroupsPageTest, QqSendingWayIsSavedAndTurnsTheWindowButtonsOff)
{
    startProgram();
    showList("超级按钮_QQ群设置", "超级列表框_qq群");
    auto* paste = find<QAbstractButton>("单选框_窗口粘贴");
    auto* bot = find<QAbstractButton>("单选框_QQ机器人");
    EXPECT_EQ(paste->text(), "窗口粘贴");
    EXPECT_EQ(bot->text(), "QQ机器人");
    EXPECT_EQ(find<QWidget>("分组框_QQ群发送方式")->property("title").toString(), "QQ群发送方式");
    EXPECT_TRUE(paste->isChecked());
    const char* windowButtons[] = {"按钮_打开QQ群", "按钮_打开QQ群文件夹"};
    for (const char* name : windowButtons) {
        EXPECT_TRUE(find<QAbstractButton>(name)->isEnabled()) << name;
    }

    bot->click();
    EXPECT_FALSE(paste->isChecked());
    EXPECT_TRUE(m_app->session()->settings().snapshot()->单选框_QQ机器人);
    EXPECT_FALSE(m_app->session()->settings().snapshot()->单选框_窗口粘贴);
    find<QAbstractButton>("按钮_保存配置")->click();
    ASSERT_TRUE(pumpUntil([&] { return m_app->session()->saver().idle(); }));

    startProgram();
    EXPECT_TRUE(find<QAbstractButton>("单选框_QQ机器人")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("单选框_窗口粘贴")->isChecked());
    for (const char* name : windowButtons) {
        EXPECT_FALSE(find<QAbstractButton>(name)->isEnabled()) << name;
        EXPECT_EQ(find<QAbstractButton>(name)->toolTip(), GroupChannelButtons::kWindowsOnly) << name;
    }
    EXPECT_TRUE(find<QAbstractButton>("按钮_添加QQ群")->isEnabled());
    find<QAbstractButton>("单选框_窗口粘贴")->click();
    for (const char* name : windowButtons) {
        EXPECT_TRUE(find<QAbstractButton>(name)->isEnabled()) << name;
    }
}

// 添加QQ群 with the bot: its groups, read on a worker, those already listed shown as such; 确认添加
// appends the ticked ones after the rows already there.
TEST_F(GroupsPageTest, AddingQqGroupsThroughTheBotTakesTheTickedGroups)
{
    FakeOneBot oneBot("bot-token");
    ASSERT_TRUE(oneBot.start());
    oneBot.setGroups({{"10001", "好物群"}, {"10002", "折扣群"}, {"10003", "数码群"}});
    ServiceConfig services;
    services.qqBotApiUrl = oneBot.apiUrl();
    services.qqBotAccessToken = "bot-token";
    writeServices(services);
    startProgram(false); // the bot needs no desktop
    lists().qq().append("好物群");
    showList("超级按钮_QQ群设置", "超级列表框_qq群");
    EXPECT_FALSE(find<QAbstractButton>("按钮_添加QQ群")->isEnabled());
    find<QAbstractButton>("单选框_QQ机器人")->click();
    auto* add = find<QAbstractButton>("按钮_添加QQ群");
    ASSERT_TRUE(add->isEnabled());
    add->click();
    QqBotGroupsWindow* botWindow = m_app->session()->qqBotGroups().window();
    // The click returned before the bot answered: the window tells it is reading.
    EXPECT_TRUE(botWindow->isVisible());
    EXPECT_EQ(control<QLabel>(*botWindow, "标签_机器人群状态")->text(),
              QString::fromStdString("正在读取QQ机器人的群列表（" + oneBot.apiUrl() + "）……"));
    EXPECT_FALSE(control<QAbstractButton>(*botWindow, "按钮_确认添加QQ群")->isEnabled());

    botGroupsRead();
    auto* groups = control<QListWidget>(*botWindow, "选择列表框_机器人群");
    ASSERT_EQ(groups->count(), 3);
    EXPECT_EQ(groups->item(0)->text(), "好物群（10001）　—— 已在QQ群列表中");
    EXPECT_EQ(groups->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(groups->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(groups->item(1)->text(), "折扣群（10002）");
    EXPECT_EQ(groups->item(1)->checkState(), Qt::Unchecked);
    groups->item(2)->setCheckState(Qt::Checked);
    saveArtifact(*botWindow, "qq-bot-groups");
    control<QAbstractButton>(*botWindow, "按钮_确认添加QQ群")->click();
    EXPECT_FALSE(botWindow->isVisible());

    QTableView* view = waitForRows("超级列表框_qq群", 2);
    EXPECT_EQ(column(*view, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(column(*view, 1), (std::vector<std::string>{"好物群", "数码群"}));
    EXPECT_EQ(lists().qq().at(1)->number, "10003");
    EXPECT_TRUE(logHas("从QQ机器人添加QQ群完成，添加群数：1 个！"));
    // The token written in the clear was taken and sealed.
    EXPECT_EQ(FileUtil::readFile(root() / "config" / "services.ini").value_or("").find("bot-token"),
              std::string::npos);
}

// A bot group is in the list when a row has its number, or, for a row without a number, its
// name (or its number written as the name); the rows it adds carry the number in cell 4.
TEST(QqBotGroupAdderTest, ListedGroupsAndAddedRows)
{
    GroupEntry byName{"1", "好物群", "", "", "", ""};
    GroupEntry byNumber{"2", "旧名字", "", "", "", "10002"};
    GroupEntry otherWithSameName{"3", "数码群", "", "", "", "99999"};
    GroupEntry numberAsName{"4", "10004", "", "", "", ""};
    const std::vector<GroupEntry> rows = {byName, byNumber, otherWithSameName, numberAsName};
    const std::vector<QqBotChannel::Group> groups = {
        {"10001", "好物群"}, {"10002", "改过名的群"}, {"10003", "数码群"}, {"10004", "第四群"}};
    std::vector<bool> listed;
    for (const QqBotGroupsWindow::Group& group : QqBotGroupAdder::marked(groups, rows)) {
        listed.push_back(group.inList);
    }
    EXPECT_EQ(listed, (std::vector<bool>{true, true, false, true}));

    EXPECT_EQ(QqBotGroupAdder::withGroups({{"1", "好物群", "尾PID", "尾巴"}, {"3", "群", "", ""}},
                                          {{"10003", "数码群", false}, {"10005", "新群", false}}),
              (std::vector<ListFile::Row>{{"1", "好物群", "尾PID", "尾巴"},
                                          {"3", "群", "", ""},
                                          {"3", "数码群", "", "", "10003"},
                                          {"4", "新群", "", "", "10005"}}));
}

// A bot that gives no groups: the window says why in plain words and takes nothing.
TEST_F(GroupsPageTest, BotGroupWindowSaysWhyItGotNoGroups)
{
    FakeOneBot oneBot("bot-token");
    ASSERT_TRUE(oneBot.start());
    oneBot.setGroups({{"10001", "好物群"}});
    const std::string url = oneBot.apiUrl();
    struct Case {
        const char* name;
        std::string apiUrl;
        std::string token;
        bool botDown;
        std::string starts;
    };
    const Case cases[] = {
        {"not configured", "", "", false, QqBotGroupAdder::kNotConfigured},
        {"token refused", url, "wrong-token", false, "QQ机器人拒绝了请求：访问令牌不对"},
        {"no token", url, "", false, "QQ机器人拒绝了请求：机器人要求访问令牌"},
        {"bot down", url, "bot-token", true, "连不上QQ机器人（" + url + "）：7"},
    };
    for (const Case& c : cases) {
        if (c.botDown) {
            oneBot.stopApi();
        }
        ServiceConfig services;
        services.qqBotApiUrl = c.apiUrl;
        services.qqBotAccessToken = c.token;
        writeServices(services);
        startProgram();
        find<QAbstractButton>("单选框_QQ机器人")->click();
        find<QAbstractButton>("按钮_添加QQ群")->click();
        QqBotGroupsWindow& botWindow = botGroupsRead();
        const QString status = control<QLabel>(botWindow, "标签_机器人群状态")->text();
        EXPECT_TRUE(status.startsWith(QString::fromStdString(c.starts)))
            << c.name << ": " << status.toStdString();
        EXPECT_EQ(control<QListWidget>(botWindow, "选择列表框_机器人群")->count(), 0) << c.name;
        EXPECT_FALSE(control<QAbstractButton>(botWindow, "按钮_确认添加QQ群")->isEnabled()) << c.name;
        EXPECT_EQ(lists().qq().size(), 0u) << c.name;
        EXPECT_EQ(status.toStdString().find("wrong-token"), std::string::npos) << c.name;
    }
}

TEST_F(GroupsPageTest, MobileTaobaoPageLogsInListsGroupsAndAsksBeforeSwitchingOn)
{
    FakeH5Gateway gateway("12574478");
    ASSERT_TRUE(gateway.start());
    gateway.addGroup("20190001", "好物分享群");
    gateway.addGroup("20190002", "宝妈省钱群");
    ServiceConfig services;
    services.h5GatewayBase = gateway.baseUrl();
    services.h5AppKey = gateway.appKey();
    fs::create_directories(root() / "config");
    ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config" / "services.ini", services.fileText()));
    startProgram();
    showList("超级按钮_手淘群设置", "超级列表框_手淘群");
    auto* label = find<QLabel>("标签_手淘");
    EXPECT_EQ(label->text(), "发单淘宝号：未登录");

    // Switching on asks; 取消 switches it off again. Switching off asks nothing.
    auto* box = find<QAbstractButton>("选择框_手淘");
    const auto asked = [&] { return m_dialog.questions().size(); };
    m_dialog.setNextAnswer(MessageDialog::kCancel);
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(m_app->session()->settings().snapshot()->选择框_手淘);
    EXPECT_EQ(m_dialog.questions().back().text, std::string(MobileTaobaoChannel::kSwitchOnQuestion));
    m_dialog.setNextAnswer(MessageDialog::kOk);
    box->click();
    EXPECT_TRUE(m_app->session()->settings().snapshot()->选择框_手淘);
    const std::size_t questions = asked();
    box->click();
    EXPECT_FALSE(m_app->session()->settings().snapshot()->选择框_手淘);
    EXPECT_EQ(asked(), questions);

    auto* list = find<QAbstractButton>("按钮_获取手淘群");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    list->click();
    pumpUntil([&] { return list->isEnabled(); });
    EXPECT_EQ(m_dialog.questions().back().text, "请登录手淘群发单号！");

    find<QAbstractButton>("按钮_登录手淘")->click();
    // Beside the recommended-deals helper, which starts with the program.
    auto started = m_platform->sim.processes.processes();
    std::erase_if(started, [](const SimProcess& p) { return !p.program.ends_with("shoutaologin"); });
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, (root() / "RUdiz" / "shoutaologin").string());
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{services.helperStartWord});
    EXPECT_NE(FileUtil::readFile(root() / "RUdiz" / "STDL.qz").value_or(""), "");
    // The helper's answer arrives through the mailbox the program registered at start-up.
    m_platform->sim.mailbox.send(
        std::string(MobileTaobaoChannel::kMailboxName),
        TextUtil::utf8ToGbk("yhm[卖家小店]yhmcookies[" + gateway.loginCookies() + "]cookies"));
    pumpUntil([&] {
        m_platform->sim.runtime.ui().runPending();
        return label->text() == "发单淘宝号：卖家小店";
    });

    m_dialog.setNextAnswer(MessageDialog::kOk);
    list->click();
    QTableView* view = waitForRows("超级列表框_手淘群", 2);
    pumpUntil([&] { return list->isEnabled(); });
    EXPECT_EQ(column(*view, 1), (std::vector<std::string>{"好物分享群", "宝妈省钱群"}));
    EXPECT_EQ(column(*view, 4), (std::vector<std::string>{"20190001", "20190002"}));
    EXPECT_EQ(m_dialog.questions().back().text, "获取手淘群完成，不发的群[右键删除即可]！");

    // The next start has the sending account back without a login, and its session still lists.
    startProgram();
    auto* restored = find<QLabel>("标签_手淘");
    EXPECT_TRUE(pumpUntil([&] {
        m_platform->sim.runtime.ui().runPending();
        return restored->text() == "发单淘宝号：卖家小店";
    })) << restored->text().toStdString();
    auto* listAgain = find<QAbstractButton>("按钮_获取手淘群");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    listAgain->click();
    pumpUntil([&] { return listAgain->isEnabled(); });
    EXPECT_EQ(m_dialog.questions().back().text, "获取手淘群完成，不发的群[右键删除即可]！");
}

TEST_F(GroupsPageTest, WithoutADesktopTheClientButtonsAreOff)
{
    startProgram(false);
    // These buttons need the QQ or WeChat client on a desktop. They are switched off with a
    // tooltip that gives the reason.
    for (const char* name : {"按钮_添加QQ群", "按钮_打开QQ群", "按钮_打开QQ群文件夹", "按钮_添加微信群"}) {
        auto* button = find<QAbstractButton>(name);
        EXPECT_FALSE(button->isEnabled()) << name;
        EXPECT_EQ(button->toolTip(), GroupChannelButtons::kNoDesktop) << name;
    }
    EXPECT_FALSE(menuItem("微信群菜单", "添加微信群")->isEnabled());
    // The lists themselves still work.
    EXPECT_TRUE(find<QAbstractButton>("按钮_添加QQ群名称")->isEnabled());
    // Editing a list needs no client, so the tail item stays usable in the same menu whose adding
    // item is off.
    EXPECT_TRUE(menuItem("微信群菜单", "设置尾巴")->isEnabled());
}

// Mainly saves pictures of the three sub-pages to be looked at; the check on the header is its one
// comparison.
TEST_F(GroupsPageTest, PagePicture)
{
    startProgram();
    for (const char* name : {"高端好物分享群", "宝妈优惠群", "数码控内部群"}) {
        lists().qq().append(name);
    }
    // One row gets a pid and another a tail, so the picture shows filled and empty cells side by
    // side.
    lists().qq().setPid(1, "QQ推广位(mm_12_34_56)");
    lists().qq().setTail(2, "数码控专属尾巴");
    lists().weChat().append("微信优惠一群");
    lists().mobileTaobao().append("手淘粉丝群", "20190001");
    showList("超级按钮_QQ群设置", "超级列表框_qq群");
    // The picture is taken once the three rows have reached the table, or it could show an empty
    // list.
    waitForRows("超级列表框_qq群", 3);
    EXPECT_EQ(find<QTableView>("超级列表框_qq群")->model()->headerData(1, Qt::Horizontal).toString(),
              "要群发的QQ群");
    saveArtifact(window(), "page-groups-qq");
    showList("超级按钮_微信群设置", "超级列表框_微信群");
    saveArtifact(window(), "page-groups-wechat");
    showList("超级按钮_手淘群设置", "超级列表框_手淘群");
    saveArtifact(window(), "page-groups-mobile-taobao");
}

} // namespace

#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/GroupHealthModel.h"
#include "app/GroupHealthWindow.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::int64_t todayAt(int hour, int minute)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute)).toMSecsSinceEpoch();
}

std::vector<std::vector<std::string>> texts(const GroupHealthModel& model)
{
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < model.columnCount(); ++column) {
            cells.push_back(model.index(row, column).data().toString().toStdString());
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Each channel's account comes first, then its groups, in the channels' order; a pause shows its
// time only while it holds, with its reason beside it.
TEST(GroupHealthModelTest, RowsShowEachChannelAndGroupWithItsPause)
{
    ensureApplication();
    const std::int64_t now = todayAt(14, 10);
    const std::string today = QDateTime::fromMSecsSinceEpoch(now).toString("MM-dd ").toStdString();
    std::vector<ChannelHealth> channels(3);
    channels[0] = {GroupKind::Qq, "2854196310", 7, 40, todayAt(16, 10), "QQ号可能被风控"};
    channels[1] = {GroupKind::WeChat, "", 3, 0, 0, ""};
    channels[2] = {GroupKind::MobileTaobao, "", 0, 0, todayAt(9, 0), "已过去的暂停"};
    std::vector<GroupHealth> groups(3);
    groups[0] = {GroupKind::MobileTaobao,        "手淘群一",     0, 5,
                 "拒收：FAIL_SYS_USER_VALIDATE", todayAt(13, 5), 0, ""};
    groups[1] = {GroupKind::Qq,   "好物群",       7, 20, "超时：Timeout: NTEvent", todayAt(14, 2),
                 todayAt(15, 30), "连续 3 次拒收"};
    groups[2] = {GroupKind::Qq, "新群", 0, 0, "", 0, 0, ""};

    GroupHealthModel model;
    model.setRecords(channels, groups, now);
    const std::vector<std::vector<std::string>> expected = {
        {"QQ群", "全部群（账号 2854196310）", "7/40", "", "", today + "16:10"},
        {"QQ群", "好物群", "7/20", "超时：Timeout: NTEvent", today + "14:02", today + "15:30"},
        {"QQ群", "新群", "0/不限", "", "", ""},
        {"微信群", "全部群", "3/不限", "", "", ""},
        {"手淘群", "全部群", "0/不限", "", "", ""},
        {"手淘群", "手淘群一", "0/5", "拒收：FAIL_SYS_USER_VALIDATE", today + "13:05", ""},
    };
    EXPECT_EQ(texts(model), expected);
    const std::vector<bool> paused = {true, true, false, false, false, false};
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.paused(row), paused[static_cast<std::size_t>(row)]) << row;
    }
    EXPECT_EQ(model.index(1, 5).data(Qt::ToolTipRole).toString(), "连续 3 次拒收");
    EXPECT_EQ(model.key(1), (GroupHealthModel::Key{GroupKind::Qq, false, "好物群"}));
    EXPECT_EQ(model.key(4), (GroupHealthModel::Key{GroupKind::MobileTaobao, true, ""}));
    EXPECT_EQ(model.rowOf({GroupKind::MobileTaobao, false, "手淘群一"}), 5);

    // The pause has run out by the next look: the row is no longer paused.
    model.setRecords(channels, groups, todayAt(16, 11));
    EXPECT_FALSE(model.paused(0));
    EXPECT_EQ(model.index(0, 5).data().toString(), "");
}

// The running program with its 群发 page shown.
class GroupHealthWindowTest : public ::testing::Test {
protected:
    GroupHealthWindowTest()
    {
        ensureApplication();
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        m_app = std::make_unique<Application>(AppPaths(fs::path(m_dir.path().toStdString()) / "xuediao"),
                                              *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        EXPECT_TRUE(m_app->start());
        m_app->openMainWindow();
        pumpUntil([&] { return loaded; });
        control<QAbstractButton>(session().window(), "图形按钮_群发")->click();
    }

    MainSession& session() { return *m_app->session(); }

    // Presses 发送状况 and gives the window it opened.
    GroupHealthWindow* open()
    {
        control<QAbstractButton>(session().window(), "按钮_发送状况")->click();
        GroupHealthWindow* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<GroupHealthWindow*>(top); found != nullptr && found->isVisible()) {
                window = found;
            }
        }
        EXPECT_NE(window, nullptr);
        return window;
    }

    QTemporaryDir m_dir;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
};

TEST_F(GroupHealthWindowTest, OpensFromTheGroupPageWithARowPerChannel)
{
    GroupHealthWindow* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "群发送状况");
    auto* view = control<QTableView>(*window, "超级列表框_发送状况");
    ASSERT_TRUE(pumpUntil([&] { return view->model()->rowCount() == 3; }));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(view->model()->index(row, 1).data().toString(), "全部群");
    }
    EXPECT_FALSE(control<QAbstractButton>(*window, "按钮_恢复发送")->isEnabled());
    saveArtifact(*window, "window-group-health");

    // Pressed again, the same window comes up.
    window->hide();
    EXPECT_EQ(open(), window);
}

} // namespace

#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/GroupHealthModel.h"
#include "app/GroupHealthWindow.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "engine/SendHealth.h"
#include "log/ActivityLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>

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

// The window follows the records while it is open, and 恢复发送 ends the selected row's pause:
// a channel's for its account row, a group's for the group's row.
TEST_F(GroupHealthWindowTest, FollowsTheRecordsAndResumesTheSelectedChannelOrGroup)
{
    SendHealth& health = session().sendHealth();
    health.delivered(GroupKind::Qq, "好物群", "556677");
    GroupHealthWindow* window = open();
    ASSERT_NE(window, nullptr);
    auto* view = control<QTableView>(*window, "超级列表框_发送状况");
    auto* resume = control<QAbstractButton>(*window, "按钮_恢复发送");
    const GroupHealthModel& model = window->model();
    const auto cell = [&](const GroupHealthModel::Key& key, int column) {
        const std::optional<int> row = model.rowOf(key);
        return row ? model.index(*row, column).data().toString().toStdString() : std::string("(no row)");
    };
    const GroupHealthModel::Key qqAccount{GroupKind::Qq, true, ""};
    const GroupHealthModel::Key goodGroup{GroupKind::Qq, false, "好物群"};
    const GroupHealthModel::Key otherGroup{GroupKind::WeChat, false, "微信群乙"};
    ASSERT_TRUE(pumpUntil([&] { return cell(goodGroup, 3) == "已送达"; }));
    EXPECT_EQ(cell(goodGroup, 2), "1/不限");
    EXPECT_EQ(cell(qqAccount, 2), "1/不限");

    // While it is open: the bot answers as under risk control, and the QQ account is paused.
    health.failed(GroupKind::Qq, "好物群", SendOutcome::Signal::Restricted, "发送超时，账号可能被风控");
    const std::int64_t until = health.channels()[0].pausedUntilMs;
    ASSERT_GT(until, health.nowMs());
    const std::string shown = QDateTime::fromMSecsSinceEpoch(until).toString("MM-dd HH:mm").toStdString();
    ASSERT_TRUE(pumpUntil([&] { return cell(qqAccount, 5) == shown; }));
    EXPECT_NE(cell(goodGroup, 3).find("账号可能被风控"), std::string::npos) << cell(goodGroup, 3);

    view->selectRow(*model.rowOf(qqAccount));
    ASSERT_TRUE(resume->isEnabled());
    resume->click();
    ASSERT_TRUE(pumpUntil([&] { return cell(qqAccount, 5).empty(); }));
    EXPECT_EQ(health.channels()[0].pausedUntilMs, 0);
    EXPECT_FALSE(resume->isEnabled());
    EXPECT_EQ(model.key(view->currentIndex().row()), qqAccount); // the selection stays on its row

    // A group that keeps refusing is paused alone, and resumed alone.
    for (int i = 0; i < 3; ++i) {
        health.failed(GroupKind::WeChat, "微信群乙", SendOutcome::Signal::Refused, "消息过长");
    }
    ASSERT_TRUE(pumpUntil([&] { return model.rowOf(otherGroup) && !cell(otherGroup, 5).empty(); }));
    view->selectRow(*model.rowOf(otherGroup));
    ASSERT_TRUE(resume->isEnabled());
    resume->click();
    ASSERT_TRUE(pumpUntil([&] { return cell(otherGroup, 5).empty(); }));
    for (const GroupHealth& group : health.groups()) {
        EXPECT_EQ(group.pausedUntilMs, 0) << group.group;
    }
    const auto rows = session().log().rows();
    for (const char* line : {"QQ群恢复发送（手动）", "微信群【微信群乙】恢复发送（手动）"}) {
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& row) {
            return row.text == line;
        })) << line;
    }
    saveArtifact(*window, "window-group-health-records");
}

} // namespace

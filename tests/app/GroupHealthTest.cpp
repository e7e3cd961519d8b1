#include "GuiTestSupport.h"
#include "app/GroupHealthModel.h"

#include <QDateTime>

#include <gtest/gtest.h>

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

} // namespace

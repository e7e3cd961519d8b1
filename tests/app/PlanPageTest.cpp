/*
 * Drives the plan page through its own widgets, found by name, and checks what the time box and
 * the list show after clicks and keys. The fixture builds the page on a fake clock standing at
 * 08:05, with fake timers and settings in a temporary folder. Page and test share the settings
 * object: plans added or deleted on the page are read back from its snapshot, so the list and the
 * stored plans are checked together.
 */
#include "app/PlanPage.h"
#include "GuiTestSupport.h"
#include "app/PlanTimeEdit.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeTimer.h"
#include "fakes/TempDir.h"
#include "platform/SecretBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class PlainSecretBox : public SecretBox {
public:
    std::optional<std::string> seal(std::string_view plain) override { return std::string(plain); }
    std::optional<std::string> open(std::string_view sealed) override { return std::string(sealed); }
};

class PlanPageTest : public ::testing::Test {
protected:
    // Runs inside the initialiser of ready. Members are built in declaration order, so this comes
    // after clock, which it sets, and before page, a widget that can't be built without the
    // application.
    static bool prepared(FakeClock& clock)
    {
        ensureApplication();
        clock.set({2018, 1, 10, 8, 5, 0});
        return true;
    }

    // topLevelItem gives null for a row outside the list, so assert the row count before reading a
    // cell.
    QString cell(int row, int column) const
    {
        return control<QTreeWidget>(page, "超级列表框_定时")->topLevelItem(row)->text(column);
    }

    TempDir root;
    FakeClock clock;
    bool ready = prepared(clock); // the application and the time exist before the page
    ActivityLog log{clock};
    PlainSecretBox secrets;
    FakeTimer timers[3];
    SettingsStore settings{root.path(), secrets, log, {timers[0], timers[1], timers[2]}};
    PlanPage page{settings, clock};
};

TEST_F(PlanPageTest, TheTimeBoxTakesClicksAndKeys)
{
    page.show();
    auto* time = control<PlanTimeEdit>(page, "编辑框_定时时间");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), "08:05");

    time->setTime(12, 45);
    QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(4, time->height() / 2));
    EXPECT_EQ(time->selectedText(), "12");
    QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->width() - 4, time->height() / 2));
    EXPECT_EQ(time->selectedText(), "45");
    QStringList seen;
    // Digits push in from the right: 3 gives 03, then 7 gives 37. With 9 the minutes would be 379,
    // past 59, so the 9 starts over as 09.
    for (const char key : {'3', '7', '9'}) {
        QTest::keyClick(time, key);
        seen << time->text();
    }
    EXPECT_EQ(seen, (QStringList{"12:03", "12:37", "12:09"}));

    QTest::keyClick(time, Qt::Key_Left);
    EXPECT_EQ(time->selectedText(), "12");
    QTest::keyClick(time, Qt::Key_Down);
    EXPECT_EQ(time->text(), "11:09");
    QTest::keyClick(time, 'x'); // any other key is a 0: "110" is too large
    EXPECT_EQ(time->text(), "00:09");
}

TEST_F(PlanPageTest, PlansAreAddedToTheSavedListAndDeletedBySelection)
{
    control<QComboBox>(page, "组合框_定时")->setCurrentText("开始发送");
    control<QPushButton>(page, "按钮_添加定时")->click();
    control<QComboBox>(page, "组合框_定时")->setCurrentText("发送消息");
    control<QLineEdit>(page, "编辑框_定时消息")->setText("大家早上好");
    control<QPushButton>(page, "按钮_添加定时")->click();

    auto* list = control<QTreeWidget>(page, "超级列表框_定时");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(3), "执行时间");
    EXPECT_EQ(cell(0, 2), "08:05（不算秒，只算时分）的时候才会开始发送！");
    EXPECT_EQ(cell(1, 2), "大家早上好");
    EXPECT_EQ(cell(1, 3), "未执行");

    control<QPushButton>(page, "按钮_删除定时")->click(); // nothing selected: nothing happens
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // Making an item current also selects it, which the delete button needs.
    list->setCurrentItem(list->topLevelItem(0));
    control<QPushButton>(page, "按钮_删除定时")->click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The second plan has moved up to row 0.
    EXPECT_EQ(cell(0, 1), "发送消息");
    EXPECT_EQ(settings.snapshot()->超级列表框_定时.size(), 1u);
}

} // namespace

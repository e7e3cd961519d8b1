#include "channels/GroupListActions.h"
#include "platform/sim/SimMessageDialog.h"
#include "platform/sim/SimRuntime.h"
#include "settings/ListFile.h"
#include "settings/SettingsStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using ::testing::ElementsAre;

namespace {

std::vector<std::string> column(const GroupList& list, std::string GroupEntry::*member)
{
    std::vector<std::string> values;
    for (const GroupEntry& e : list.rows())
        values.push_back(e.*member);
    return values;
}

// No secrets are involved here.
class NoSecretBox : public SecretBox {
public:
    std::optional<std::string> seal(std::string_view) override { return std::nullopt; }
    std::optional<std::string> open(std::string_view) override { return std::nullopt; }
};

struct Page {
    GroupLists lists;
    SimMessageDialog dialog;
    GroupListActions actions{lists, dialog};

    GroupList& fill(GroupKind kind, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            lists.list(kind).append(name);
        return lists.list(kind);
    }
};

TEST(GroupListTest, DeletingKeepsTheSequenceNumbers)
{
    Page page;
    GroupList& list = page.fill(GroupKind::Qq, {"群1", "群2", "群3"});

    EXPECT_TRUE(page.actions.removeSelected(GroupKind::Qq, 1));
    EXPECT_FALSE(page.actions.removeSelected(GroupKind::Qq, 5));
    EXPECT_THAT(column(list, &GroupEntry::sequence), ElementsAre("1", "3"));
    EXPECT_THAT(column(list, &GroupEntry::name), ElementsAre("群1", "群3"));
    EXPECT_TRUE(page.dialog.questions().empty());

    // A new row is numbered with the new row count, whatever the others say.
    list.append("群4");
    EXPECT_THAT(column(list, &GroupEntry::sequence), ElementsAre("1", "3", "3"));
}

TEST(GroupListTest, ListFileRowsRoundTrip)
{
    GroupList mobile(GroupKind::MobileTaobao);
    mobile.append("手淘群A", "10086");
    mobile.setPid(0, "我的(mm_1_2_3)");
    mobile.setTail(0, "尾巴\r\n第二行");
    const std::vector<ListFile::Row> rows = mobile.toRows();
    EXPECT_THAT(rows,
                ElementsAre(ListFile::Row{"1", "手淘群A", "我的(mm_1_2_3)", "尾巴\r\n第二行", "10086"}));

    GroupList copy(GroupKind::MobileTaobao);
    copy.replaceRows(ListFile::decode(ListFile::encode(rows, 5), 5));
    EXPECT_EQ(copy.toRows(), rows);

    // QQ rows have four columns; short rows read as empty cells, and the saved numbers stay. A
    // fifth cell is the group number the QQ bot gave: it reaches the entry and comes back, and a
    // row without one keeps its four cells.
    GroupList qq(GroupKind::Qq);
    qq.replaceRows({{"7", "群7"}, {"9", "群9", "", "", "823456789"}});
    EXPECT_THAT(column(qq, &GroupEntry::number), ElementsAre("", "823456789"));
    EXPECT_THAT(column(qq, &GroupEntry::groupId), ElementsAre("", ""));
    EXPECT_THAT(qq.toRows(), ElementsAre(ListFile::Row{"7", "群7", "", ""},
                                         ListFile::Row{"9", "群9", "", "", "823456789"}));
    // Only QQ rows carry a number: the mobile-Taobao fifth column stays its group id.
    EXPECT_THAT(column(copy, &GroupEntry::number), ElementsAre(""));
}

TEST(GroupListTest, SavedAndLoadedWithTheSettings)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("xd-channels-lists-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    SimRuntime runtime;
    NoSecretBox box;
    ActivityLog log(runtime.clock());
    const auto a = runtime.createTimer(), b = runtime.createTimer(), c = runtime.createTimer();
    SettingsStore store(dir, box, log, SettingsTimers{*a, *b, *c});

    GroupLists lists;
    lists.qq().append("群1");
    lists.qq().append("群2");
    lists.qq().removeAt(0);
    lists.weChat().append("  微信群");
    lists.weChat().setTail(0, "尾巴");
    lists.mobileTaobao().append("手淘群", "42");
    store.update([&](Settings& s) { lists.saveTo(s); });
    ASSERT_TRUE(store.save());

    EXPECT_THAT(ListFile::read(dir / "txq.qz", 4), ElementsAre(ListFile::Row{"2", "群2", "", ""}));
    EXPECT_THAT(ListFile::read(dir / "stq.qz", 5), ElementsAre(ListFile::Row{"1", "手淘群", "", "", "42"}));

    SettingsStore reopened(dir, box, log, SettingsTimers{*a, *b, *c});
    reopened.load();
    GroupLists loaded;
    loaded.loadFrom(*reopened.snapshot());
    for (GroupKind kind : GroupKinds::kAll)
        EXPECT_EQ(loaded.list(kind).toRows(), lists.list(kind).toRows()) << GroupKinds::info(kind).file;
    std::filesystem::remove_all(dir);
}

TEST(GroupListTest, ObserversSeeEveryChange)
{
    GroupList list(GroupKind::WeChat);
    std::vector<std::string> changes;
    list.addObserver([&](const GroupListChange& c) {
        static const char* kNames[] = {"reset", "inserted", "removed", "updated"};
        changes.push_back(std::string(kNames[static_cast<int>(c.type)]) + " " + std::to_string(c.row));
    });
    list.append("群A");
    list.append("群B");
    list.setTail(1, "尾");
    list.removeAt(0);
    list.clear();
    EXPECT_THAT(changes, ElementsAre("inserted 0", "inserted 1", "updated 1", "removed 0", "reset 0"));
}

TEST(GroupListActionsTest, ClearingAsksFirst)
{
    struct Case {
        GroupKind kind;
        const char* question;
    };
    const Case cases[] = {{GroupKind::Qq, "是否清空QQ群？"},
                          {GroupKind::WeChat, "是否清空微信群？"},
                          {GroupKind::MobileTaobao, "是否清空手淘群？"}};
    for (const Case& c : cases) {
        Page page;
        page.fill(c.kind, {"群A", "群B"});
        page.dialog.setNextAnswer(MessageDialog::kCancel);
        EXPECT_FALSE(page.actions.clear(c.kind));
        EXPECT_EQ(page.lists.list(c.kind).size(), 2u);
        EXPECT_TRUE(page.actions.clear(c.kind));
        EXPECT_EQ(page.lists.list(c.kind).size(), 0u);
        const auto questions = page.dialog.questions();
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_EQ(questions[0].text, c.question);
        EXPECT_TRUE(questions[0].withCancel);
        EXPECT_EQ(questions[0].title, "提示：");
    }
}

TEST(GroupListActionsTest, AddingByNameKeepsTheTextAsTyped)
{
    Page page;
    EXPECT_TRUE(page.actions.addByName(GroupKind::WeChat, "  群 A "));
    EXPECT_TRUE(page.actions.addByName(GroupKind::Qq, "群1"));
    EXPECT_TRUE(page.actions.addByName(GroupKind::Qq, "群1")); // duplicates are accepted
    EXPECT_THAT(column(page.lists.weChat(), &GroupEntry::name), ElementsAre("  群 A "));
    EXPECT_EQ(page.lists.qq().size(), 2u);
    EXPECT_TRUE(page.dialog.questions().empty());

    EXPECT_FALSE(page.actions.addByName(GroupKind::Qq, "在这里输入要添加的QQ群名称"));
    EXPECT_FALSE(page.actions.addByName(GroupKind::WeChat, ""));
    const auto questions = page.dialog.questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "请输入要添加的QQ群名称");
    EXPECT_EQ(questions[0].title, "");
    EXPECT_FALSE(questions[0].withCancel);
    EXPECT_EQ(questions[1].text, "请输入要添加的微信群名称");
    EXPECT_EQ(page.lists.qq().size(), 2u);
}

TEST(GroupListActionsTest, PidGoesToTheRememberedRow)
{
    Page page;
    GroupList& qq = page.fill(GroupKind::Qq, {"群1", "群2", "群3"});
    page.fill(GroupKind::WeChat, {"群2"});

    // Nothing remembered yet: the box is disabled and nothing is written.
    page.actions.pidPicked("A(mm_1_1_1)");
    EXPECT_FALSE(page.actions.pidBoxEnabled());

    page.actions.rowActivated(GroupKind::Qq, 1);
    EXPECT_TRUE(page.actions.pidBoxEnabled());
    page.actions.pidPicked("请选择推广位PID！");
    EXPECT_TRUE(page.actions.pidBoxEnabled());
    EXPECT_THAT(column(qq, &GroupEntry::pid), ElementsAre("", "", ""));

    // Deleting a row above does not move the PID onto another group.
    qq.removeAt(0);
    page.actions.pidPicked("B(mm_1_2_3)");
    EXPECT_FALSE(page.actions.pidBoxEnabled());
    EXPECT_THAT(column(qq, &GroupEntry::pid), ElementsAre("B(mm_1_2_3)", ""));
    EXPECT_THAT(column(page.lists.weChat(), &GroupEntry::pid), ElementsAre(""));

    // A remembered row that is gone gets nothing.
    page.actions.rowActivated(GroupKind::Qq, 1);
    qq.removeAt(1);
    page.actions.pidPicked("C(mm_1_2_4)");
    EXPECT_THAT(column(qq, &GroupEntry::pid), ElementsAre("B(mm_1_2_3)"));
}

TEST(GroupListActionsTest, TailEditorSetsClearsOrKeepsTheTail)
{
    Page page;
    GroupList& list = page.fill(GroupKind::WeChat, {"群A"});
    std::string shownTitle;
    const auto answer = [&](std::optional<std::string> text) {
        return [&shownTitle, text](const std::string& title) {
            shownTitle = title;
            return text;
        };
    };

    EXPECT_TRUE(page.actions.editTail(GroupKind::WeChat, 0, answer("尾巴\r\n二")));
    EXPECT_EQ(shownTitle, "设置微信群：【群A】尾巴");
    EXPECT_EQ(list.at(0)->tail, "尾巴\r\n二");
    EXPECT_FALSE(page.actions.editTail(GroupKind::WeChat, 0, answer(std::nullopt)));
    EXPECT_EQ(list.at(0)->tail, "尾巴\r\n二");
    EXPECT_TRUE(page.actions.editTail(GroupKind::WeChat, 0, answer("")));
    EXPECT_EQ(list.at(0)->tail, "");

    shownTitle.clear();
    EXPECT_FALSE(page.actions.editTail(GroupKind::WeChat, 3, answer("x")));
    EXPECT_EQ(shownTitle, ""); // no row: no editor
}

TEST(GroupKindsTest, MenusAndFiles)
{
    EXPECT_THAT(GroupKinds::menuItems(GroupKind::WeChat),
                ElementsAre("删除选中", "-", "添加微信群", "清空微信群", "-", "设置尾巴"));
    EXPECT_EQ(GroupKinds::info(GroupKind::MobileTaobao).columns, 5u);
    EXPECT_EQ(GroupKinds::info(GroupKind::Qq).file, "txq.qz");
}

} // namespace

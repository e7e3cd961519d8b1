#pragma once

#include "channels/GroupLists.h"
#include "platform/MessageDialog.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

// What the user does to the group lists on the 群发 page: the context-menu items, adding one
// group by name, and giving a group its own promotion position through 组合框_分群pid. The page
// forwards its events here and shows the results.
class GroupListActions {
public:
    static constexpr std::string_view kQuestionTitle = "提示：";
    // The first entry of 组合框_分群pid, which assigns nothing.
    static constexpr std::string_view kPidPrompt = "请选择推广位PID！";

    GroupListActions(GroupLists& lists, MessageDialog& dialog);

    // "删除选中": deletes that one row, without a question.
    bool removeSelected(GroupKind kind, std::size_t row);
    // "清空QQ群" (and the others): asks first; true when the list was cleared.
    bool clear(GroupKind kind);

    // "设置尾巴". The editor is the modal tail dialog: it gets the window title and returns the
    // entered text (possibly empty), or nullopt when the user cancelled.
    using TailEditor = std::function<std::optional<std::string>(const std::string& title)>;
    bool editTail(GroupKind kind, std::size_t row, const TailEditor& editor);

    // "添加" beside the name box: appends a row with the box text as typed. False (after telling
    // the user) when the box is empty or holds its placeholder; on true the page puts the
    // placeholder back into the box.
    bool addByName(GroupKind kind, const std::string& boxText);

    // Double-click on a row: remembers it and enables 组合框_分群pid (the page selects its
    // first entry).
    void rowActivated(GroupKind kind, std::size_t row);
    // An entry of 组合框_分群pid was picked: writes it into the remembered row's PID column.
    void pidPicked(const std::string& text);
    bool pidBoxEnabled() const;

private:
    struct Remembered {
        GroupKind kind;
        std::uint64_t rowId;
        std::string name;
    };

    GroupLists& m_lists;
    MessageDialog& m_dialog;
    mutable std::mutex m_mutex;
    std::optional<Remembered> m_remembered;
    bool m_pidBoxEnabled = false;
};

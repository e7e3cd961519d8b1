#include "channels/GroupListActions.h"

GroupListActions::GroupListActions(GroupLists& lists, MessageDialog& dialog)
    : m_lists(lists), m_dialog(dialog)
{
}

bool GroupListActions::removeSelected(GroupKind kind, std::size_t row)
{
    return m_lists.list(kind).removeAt(row);
}

bool GroupListActions::clear(GroupKind kind)
{
    const std::string question(GroupKinds::info(kind).clearAsk);
    if (m_dialog.ask(question, true, std::string(kQuestionTitle)) != MessageDialog::kOk)
        return false;
    m_lists.list(kind).clear();
    return true;
}

bool GroupListActions::editTail(GroupKind kind, std::size_t row, const TailEditor& editor)
{
    GroupList& list = m_lists.list(kind);
    const std::optional<GroupEntry> entry = list.at(row);
    if (!entry || entry->name.empty())
        return false;
    const std::string title = std::string(GroupKinds::info(kind).tailTitle) + "【" + entry->name + "】尾巴";
    const std::optional<std::string> tail = editor(title);
    if (!tail)
        return false;
    // The list may have changed while the editor was open: write to the same row, wherever it is.
    const std::optional<std::size_t> now = list.indexOf(entry->id);
    return now && list.setTail(*now, *tail);
}

bool GroupListActions::addByName(GroupKind kind, const std::string& boxText)
{
    const GroupKindInfo& info = GroupKinds::info(kind);
    if (boxText.empty() || boxText == info.placeholder) {
        m_dialog.ask(std::string(info.askForName), false, "");
        return false;
    }
    m_lists.list(kind).append(boxText);
    return true;
}

void GroupListActions::rowActivated(GroupKind kind, std::size_t row)
{
    const std::optional<GroupEntry> entry = m_lists.list(kind).at(row);
    std::lock_guard lock(m_mutex);
    if (entry)
        m_remembered = Remembered{kind, entry->id, entry->name};
    m_pidBoxEnabled = true;
}

void GroupListActions::pidPicked(const std::string& text)
{
    if (text == kPidPrompt)
        return;
    std::lock_guard lock(m_mutex);
    m_pidBoxEnabled = false;
    if (!m_remembered)
        return;
    // Found by its id, so deleting rows above it does not move the PID to another group.
    GroupList& list = m_lists.list(m_remembered->kind);
    if (const std::optional<std::size_t> row = list.indexOf(m_remembered->rowId))
        list.setPid(*row, text);
}

bool GroupListActions::pidBoxEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_pidBoxEnabled;
}

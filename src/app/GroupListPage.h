#pragma once

#include "channels/GroupKind.h"

#include <QWidget>

#include <cstddef>
#include <optional>

class GroupList;
class GroupListActions;
class GroupListModel;
class QAction;
class QLineEdit;
class QMenu;
class QTableView;

// One sub-page of 选择夹_群发: a group list with its context menu, the tail editor, and on the
// QQ and WeChat pages the box for adding one group by name. The buttons that drive the chat
// clients are on the page too; their owner connects them.
class GroupListPage : public QWidget {
    Q_OBJECT
public:
    GroupListPage(GroupKind kind, GroupList& list, GroupListActions& actions, QWidget* parent = nullptr);

    GroupKind kind() const { return m_kind; }
    // An item of the list's menu, by its text; nullptr when the menu has none.
    QAction* menuItem(const QString& text) const;
    // The list row of the view's current row; nullopt when there is none.
    std::optional<std::size_t> currentRow() const;

Q_SIGNALS:
    // A double-clicked row was remembered for the PID assignment.
    void rowActivated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpForm();
    void setUpList();
    void setUpMenu();
    void setUpNameBox();
    void addByName();
    void editTail();
    void showPlaceholderLook();

    const GroupKind m_kind;
    GroupList& m_list;
    GroupListActions& m_actions;
    GroupListModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QMenu* m_menu = nullptr;
    QLineEdit* m_nameBox = nullptr;
    QString m_placeholder;
};

#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class GroupListActions;

namespace Ui {
class GroupSendBar;
}

// The 群发 page's controls below its three lists: the three channel switches, the
// per-group mode with 组合框_分群pid, 发送状况 and the two hints.
class GroupSendBar : public QWidget {
    Q_OBJECT
public:
    explicit GroupSendBar(GroupListActions& actions, QWidget* parent = nullptr);
    ~GroupSendBar() override;

    // Fills 组合框_分群pid: its prompt, then one entry per promotion position (name and PID in
    // round brackets).
    void setPidEntries(const std::vector<std::string>& positions);
    // A row was double-clicked: the box offers its prompt and waits for a pick.
    void rowActivated();

Q_SIGNALS:
    // 发送状况 was pressed: the window of each group's health is wanted.
    void healthRequested();

private:
    void pidPicked(int index);

    std::unique_ptr<Ui::GroupSendBar> m_ui;
    GroupListActions& m_actions;
};

#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class QqBotGroupsWindow;
}

// 添加QQ群 with the QQ bot: the bot account's groups as a check list, groups already in the QQ
// group list shown ticked and fixed. 确认添加 reports the newly ticked groups and closes; 取消
// closes without a change. While the list is read, and after a failure, the window says so and
// takes nothing.
class QqBotGroupsWindow : public QWidget {
    Q_OBJECT
public:
    struct Group {
        std::string id; // the group number
        std::string name;
        bool inList = false;
        bool operator==(const Group&) const = default;
    };

    explicit QqBotGroupsWindow(QWidget* parent = nullptr);
    ~QqBotGroupsWindow() override;

    void showReading(const std::string& apiUrl);
    void showFailure(const std::string& why);
    void setGroups(const std::vector<Group>& groups);
    // Ticked groups that are not in the list yet, in the bot's order.
    std::vector<Group> chosen() const;

    static QString itemText(const Group& group);

Q_SIGNALS:
    void confirmed(const std::vector<QqBotGroupsWindow::Group>& chosen);

private:
    std::unique_ptr<Ui::QqBotGroupsWindow> m_ui;
    std::vector<Group> m_groups;
};

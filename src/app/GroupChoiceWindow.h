#pragma once

#include "sources/GroupChoice.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class GroupChoiceWindow;
}

// "选择采集群": the QQ bot's groups as a check list. 确认选择 reports the ticked items and closes;
// 取消选择 closes without a change.
class GroupChoiceWindow : public QWidget {
    Q_OBJECT
public:
    explicit GroupChoiceWindow(QWidget* parent = nullptr);
    ~GroupChoiceWindow() override;

    // Replaces the list.
    void setItems(const std::vector<GroupChoice::Item>& items);
    std::vector<std::string> tickedItems() const;

Q_SIGNALS:
    void confirmed(const std::vector<std::string>& tickedItems);

private:
    std::unique_ptr<Ui::GroupChoiceWindow> m_ui;
};

#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class MonitorPage;
}

// 数据 → 监控QQ群: the monitored groups and senders, the text rules for monitored messages, the
// buttons that hand the lists to the QQ-bot bridge and start it. The options themselves are bound
// to the settings by name; the buttons are reported.
class MonitorPage : public QWidget {
    Q_OBJECT
public:
    explicit MonitorPage(QWidget* parent = nullptr);
    ~MonitorPage() override;

Q_SIGNALS:
    void chooseGroupsClicked(); // 按钮_选群
    void applyClicked();        // 按钮_监控设置生效
    void localBridgeClicked();  // 超级按钮_酷Q免费
    void remoteBridgeClicked(); // 超级按钮_酷Q收费

private:
    std::unique_ptr<Ui::MonitorPage> m_ui;
};

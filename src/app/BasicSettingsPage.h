#pragma once

#include <QWidget>

#include <memory>
#include <string>

class Shell;

namespace Ui {
class BasicSettingsPage;
}

// 设置 → 基本设置: short links, pauses and the channels' sending options.
class BasicSettingsPage : public QWidget {
    Q_OBJECT
public:
    // tutorialPage: the custom-domain tutorial that "查看教程" opens.
    BasicSettingsPage(Shell& shell, std::string tutorialPage, QWidget* parent = nullptr);
    ~BasicSettingsPage() override;

private:
    std::unique_ptr<Ui::BasicSettingsPage> m_ui;
};

#pragma once

#include "platform/Clock.h"
#include "settings/SettingsStore.h"

#include <QWidget>

#include <memory>

namespace Ui {
class PlanPage;
}

// 设置 → 定时计划: the plan list (超级列表框_定时) and the controls that add and delete plans.
class PlanPage : public QWidget {
    Q_OBJECT
public:
    PlanPage(SettingsStore& settings, const Clock& clock, QWidget* parent = nullptr);
    ~PlanPage() override;

    // Shows the plans as the settings hold them (after loading, and after a plan fired).
    void refresh();

private:
    void addPlan();
    void deleteSelected();

    std::unique_ptr<Ui::PlanPage> m_ui;
    SettingsStore& m_settings;
};

#pragma once

#include <QWidget>

#include <memory>

class SettingsStore;

namespace Ui {
class CloudDataPage;
}

// 数据 → 云端数据: the cloud categories, commission and price bounds, the automatic update and
// its button, and the collection group's box. The edit boxes and check boxes are bound to the
// settings by name; the category list is bound here.
class CloudDataPage : public QWidget {
    Q_OBJECT
public:
    explicit CloudDataPage(SettingsStore& settings, QWidget* parent = nullptr);
    ~CloudDataPage() override;

    // Shows the category ticks the settings hold (after loading).
    void refreshCategories();
    // 按钮_更新云端数据 is disabled while a cloud update runs.
    void setUpdateRunning(bool running);

Q_SIGNALS:
    void updateClicked();
    // The user ticked or cleared a box (not a load showing its value).
    void autoUpdateClicked(bool ticked);
    void collectionGroupClicked(bool ticked);

private:
    std::unique_ptr<Ui::CloudDataPage> m_ui;
    SettingsStore& m_settings;
    bool m_refreshing = false;
};

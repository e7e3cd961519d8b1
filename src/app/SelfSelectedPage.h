#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SelfSelectedPage;
}

// 数据 → 自选数据: the account at the maker's product site, its automatic sync, and the button
// that opens the site. The account and the box are bound to the settings by name.
class SelfSelectedPage : public QWidget {
    Q_OBJECT
public:
    explicit SelfSelectedPage(QWidget* parent = nullptr);
    ~SelfSelectedPage() override;

    // Clears the sync box again after it was refused.
    void clearSync();

Q_SIGNALS:
    // The user ticked or cleared 选择框_开始同步自选.
    void syncClicked(bool ticked);
    void siteClicked();

private:
    std::unique_ptr<Ui::SelfSelectedPage> m_ui;
};

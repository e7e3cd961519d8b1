#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class AlliancePage;
}

// 联盟: the alliance account and its login, the channels' default promotion positions and the
// open-platform authorisation. Its buttons belong to AllianceActions; its options to the binder.
class AlliancePage : public QWidget {
    Q_OBJECT
public:
    explicit AlliancePage(QWidget* parent = nullptr);
    ~AlliancePage() override;

private:
    std::unique_ptr<Ui::AlliancePage> m_ui;
};

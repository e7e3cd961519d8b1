/*
 * Sets up the form and forwards each of its four button clicks straight to a signal of the page,
 * leaving the work to whoever connects to those signals.
 */
#include "app/MonitorPage.h"

#include "ui_MonitorPage.h"

MonitorPage::MonitorPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::MonitorPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->按钮_选群, &QPushButton::clicked, this, &MonitorPage::chooseGroupsClicked);
    connect(m_ui->按钮_监控设置生效, &QPushButton::clicked, this, &MonitorPage::applyClicked);
    connect(m_ui->超级按钮_酷Q免费, &QPushButton::clicked, this, &MonitorPage::localBridgeClicked);
    connect(m_ui->超级按钮_酷Q收费, &QPushButton::clicked, this, &MonitorPage::remoteBridgeClicked);
}

MonitorPage::~MonitorPage() = default;

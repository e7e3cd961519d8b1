#include "app/BasicSettingsPage.h"

#include "platform/Shell.h"
#include "ui_BasicSettingsPage.h"

BasicSettingsPage::BasicSettingsPage(Shell& shell, std::string tutorialPage, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::BasicSettingsPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->按钮_查看教程, &QPushButton::clicked, this,
            [&shell, page = std::move(tutorialPage)] { shell.open(page); });
}

BasicSettingsPage::~BasicSettingsPage() = default;

#include "app/AlliancePage.h"

#include "ui_AlliancePage.h"

AlliancePage::AlliancePage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::AlliancePage>())
{
    m_ui->setupUi(this);
}

AlliancePage::~AlliancePage() = default;

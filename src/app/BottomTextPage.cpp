#include "app/BottomTextPage.h"

#include "ui_BottomTextPage.h"

BottomTextPage::BottomTextPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::BottomTextPage>())
{
    m_ui->setupUi(this);
}

BottomTextPage::~BottomTextPage() = default;

#include "app/SelfSelectedPage.h"

#include "ui_SelfSelectedPage.h"

SelfSelectedPage::SelfSelectedPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SelfSelectedPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->选择框_开始同步自选, &QCheckBox::clicked, this, &SelfSelectedPage::syncClicked);
    connect(m_ui->按钮_自选数据, &QPushButton::clicked, this, &SelfSelectedPage::siteClicked);
}

SelfSelectedPage::~SelfSelectedPage() = default;

void SelfSelectedPage::clearSync()
{
    m_ui->选择框_开始同步自选->setChecked(false);
}

#include "app/CloudDataPage.h"

#include "settings/SettingsStore.h"
#include "ui_CloudDataPage.h"

CloudDataPage::CloudDataPage(SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CloudDataPage>()), m_settings(settings)
{
    m_ui->setupUi(this);
    QListWidget* list = m_ui->选择列表框_云端分类;
    for (const std::string_view category : Settings::kCloudCategories) {
        auto* item = new QListWidgetItem(
            QString::fromUtf8(category.data(), static_cast<qsizetype>(category.size())), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    refreshCategories();
    connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
        if (m_refreshing) {
            return;
        }
        const auto row = static_cast<std::size_t>(list->row(item));
        const bool ticked = item->checkState() == Qt::Checked;
        m_settings.update([row, ticked](Settings& s) { s.选择列表框_云端分类.at(row) = ticked; });
    });
    connect(m_ui->按钮_更新云端数据, &QPushButton::clicked, this, &CloudDataPage::updateClicked);
    connect(m_ui->选择框_开始自动更新云端, &QCheckBox::clicked, this, &CloudDataPage::autoUpdateClicked);
    connect(m_ui->选择框_采集群_青鸟商品采集群, &QCheckBox::clicked, this,
            &CloudDataPage::collectionGroupClicked);
}

CloudDataPage::~CloudDataPage() = default;

void CloudDataPage::refreshCategories()
{
    const auto settings = m_settings.snapshot();
    m_refreshing = true;
    QListWidget* list = m_ui->选择列表框_云端分类;
    for (int row = 0; row < list->count(); ++row) {
        const bool ticked = settings->选择列表框_云端分类.at(static_cast<std::size_t>(row));
        list->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_refreshing = false;
}

void CloudDataPage::setUpdateRunning(bool running)
{
    m_ui->按钮_更新云端数据->setEnabled(!running);
}

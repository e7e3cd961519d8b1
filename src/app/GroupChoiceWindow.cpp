#include "app/GroupChoiceWindow.h"

#include "ui_GroupChoiceWindow.h"

GroupChoiceWindow::GroupChoiceWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::GroupChoiceWindow>())
{
    m_ui->setupUi(this);
    connect(m_ui->按钮_确认选择, &QPushButton::clicked, this, [this] {
        const std::vector<std::string> ticked = tickedItems();
        close();
        Q_EMIT confirmed(ticked);
    });
    connect(m_ui->按钮_取消选择, &QPushButton::clicked, this, &QWidget::close);
}

GroupChoiceWindow::~GroupChoiceWindow() = default;

void GroupChoiceWindow::setItems(const std::vector<GroupChoice::Item>& items)
{
    QListWidget* list = m_ui->选择列表框;
    list->clear();
    for (const GroupChoice::Item& item : items) {
        auto* row = new QListWidgetItem(QString::fromStdString(item.text), list);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(item.ticked ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<std::string> GroupChoiceWindow::tickedItems() const
{
    std::vector<std::string> ticked;
    const QListWidget* list = m_ui->选择列表框;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) {
            ticked.push_back(list->item(i)->text().toStdString());
        }
    }
    return ticked;
}

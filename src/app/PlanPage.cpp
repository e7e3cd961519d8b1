/*
 * Shows the stored plans in a list and edits them through ScheduledPlan. The constructor fills the
 * headings, the kinds and the starting values of the inputs, then loads the rows. Adding and
 * deleting change the settings store first and then rebuild the whole list from it, so the widget
 * keeps no plan data of its own.
 */
#include "app/PlanPage.h"

#include "engine/ScheduledPlan.h"

#include "ui_PlanPage.h"

#include <QHeaderView>
#include <QStringList>

PlanPage::PlanPage(SettingsStore& settings, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PlanPage>()), m_settings(settings)
{
    m_ui->setupUi(this);
    QStringList titles;
    for (const ScheduledPlan::ColumnHead& head : ScheduledPlan::kColumnHeads)
        titles << QString::fromUtf8(head.title.data(), static_cast<int>(head.title.size()));
    m_ui->超级列表框_定时->setHeaderLabels(titles);
    for (std::size_t c = 0; c < ScheduledPlan::kColumns; ++c)
        m_ui->超级列表框_定时->setColumnWidth(static_cast<int>(c), ScheduledPlan::kColumnHeads[c].width);
    for (std::string_view kind : ScheduledPlan::kKinds)
        m_ui->组合框_定时->addItem(QString::fromUtf8(kind.data(), static_cast<int>(kind.size())));
    const std::string_view prompt = ScheduledPlan::kMessagePrompt;
    m_ui->编辑框_定时消息->setText(QString::fromUtf8(prompt.data(), static_cast<int>(prompt.size())));
    const LocalDateTime now = clock.localNow();
    // The time box starts at the clock's hour and minute when the page is built; refresh() does
    // not touch it.
    m_ui->编辑框_定时时间->setTime(now.hour, now.minute);
    connect(m_ui->按钮_添加定时, &QPushButton::clicked, this, [this] { addPlan(); });
    connect(m_ui->按钮_删除定时, &QPushButton::clicked, this, [this] { deleteSelected(); });
    refresh();
}

PlanPage::~PlanPage() = default;

void PlanPage::refresh()
{
    QTreeWidget* list = m_ui->超级列表框_定时;
    // Deletes the old items, so item pointers taken before a refresh must not be used after it.
    list->clear();
    // Held for the loop: a worker may replace the settings meanwhile, and the loop's range would
    // not keep a temporary snapshot alive.
    const std::shared_ptr<const Settings> settings = m_settings.snapshot();
    // Rows are added in stored order, which lets deleteSelected() use a list position as the
    // plan's index.
    for (const ListFile::Row& plan : settings->超级列表框_定时) {
        QStringList cells;
        for (std::size_t c = 0; c < ScheduledPlan::kColumns; ++c)
            cells << QString::fromStdString(
                ScheduledPlan::column(plan, static_cast<ScheduledPlan::Column>(c)));
        list->addTopLevelItem(new QTreeWidgetItem(cells));
    }
}

void PlanPage::addPlan()
{
    ScheduledPlan::add(m_settings, m_ui->编辑框_定时时间->text().toStdString(),
                       m_ui->组合框_定时->currentText().toStdString(),
                       m_ui->编辑框_定时消息->text().toStdString());
    // The inputs keep their values, so a similar plan can be added right away.
    refresh();
}

void PlanPage::deleteSelected()
{
    QTreeWidget* list = m_ui->超级列表框_定时;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    // The position is worked out while the item still exists; with the third row selected, index 2
    // is removed.
    ScheduledPlan::remove(m_settings, static_cast<std::size_t>(list->indexOfTopLevelItem(selected.front())));
    refresh();
}

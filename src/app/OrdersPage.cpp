/*
 * Drives the order page: a button starts an asynchronous report reading, whose result is posted
 * back through the UI channel and split between the totals label and two table models. The lookup
 * and the double click then work on the orders model alone, without a new reading. The search box
 * carries its hint as real text, so an event filter and a style update keep hint and input apart.
 */
#include "app/OrdersPage.h"

#include "affiliate/AllianceSession.h"
#include "app/OrderListModel.h"
#include "app/PositionEarningsModel.h"
#include "platform/MessageDialog.h"
#include "platform/Shell.h"
#include "ui_OrdersPage.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>

OrdersPage::OrdersPage(Deps deps, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::OrdersPage>()), m_deps(std::move(deps)),
      m_channel(std::make_shared<UiChannel>(this))
{
    m_ui->setupUi(this);
    m_ui->图形按钮_订单搜索->setIcon(
        QIcon::fromTheme("edit-find", style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    setUpLists();
    setUpSearchBox();
    connect(m_ui->超级按钮_读取订单, &QPushButton::clicked, this, &OrdersPage::readOrders);
    connect(m_ui->图形按钮_订单搜索, &QToolButton::clicked, this, &OrdersPage::lookUp);
}

OrdersPage::~OrdersPage()
{
    // Result callbacks hold their own reference to the channel, so it can outlive the page;
    // detaching it here cuts its tie to the page they capture.
    m_channel->detach();
}

void OrdersPage::setUpLists()
{
    m_orders = new OrderListModel(this);
    m_positions = new PositionEarningsModel(this);
    // Both tables share one setup; each entry pairs a view with its model and that model's static
    // width function.
    const struct {
        QTableView* view;
        QAbstractItemModel* model;
        int (*width)(int);
    } lists[] = {
        {m_ui->超级列表框_订单列表, m_orders, &OrderListModel::columnWidth},
        {m_ui->超级列表框_推广位收入, m_positions, &PositionEarningsModel::columnWidth},
    };
    for (const auto& list : lists) {
        // The model has to be set before the widths, since the header has no columns to size until
        // then.
        list.view->setModel(list.model);
        list.view->verticalHeader()->hide();
        list.view->verticalHeader()->setDefaultSectionSize(22);
        list.view->horizontalHeader()->setHighlightSections(false);
        list.view->setSelectionBehavior(QAbstractItemView::SelectRows);
        list.view->setSelectionMode(QAbstractItemView::SingleSelection);
        list.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list.view->setWordWrap(false);
        for (int column = 0; column < list.model->columnCount(); ++column) {
            list.view->setColumnWidth(column, list.width(column));
        }
    }
    connect(m_ui->超级列表框_订单列表, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openItem(index.row()); });
}

void OrdersPage::readOrders()
{
    // The guard comes before the button is disabled, so a refused login leaves it usable.
    if (!m_deps.alliance.requireLogin()) {
        return;
    }
    m_ui->超级按钮_读取订单->setEnabled(false);
    // The period is passed as the index of the chosen entry, so the order of the combo box entries
    // matters; the position is passed as its text.
    m_deps.reading.start(m_ui->组合框_订单天数->currentIndex(),
                         m_ui->组合框_订单PID->currentText().toStdString(),
                         [this, channel = m_channel](std::optional<OrderReading::Result> result) {
                             // The lambda is mutable so that the result can be moved on into
                             // show() instead of copied.
                             channel->post([this, result = std::move(result)]() mutable {
                                 // A report that could not be read leaves the list and the totals as
                                 // they were.
                                 if (result) {
                                     show(std::move(*result));
                                 }
                                 // Runs for a failed reading as well, otherwise the button would
                                 // stay disabled.
                                 m_ui->超级按钮_读取订单->setEnabled(true);
                             });
                         });
}

void OrdersPage::show(OrderReading::Result result)
{
    // The totals are read first, because the next line moves the list that holds them away.
    m_ui->标签_订单->setText(QString::fromStdString(result.list.totals.label()));
    m_orders->setOrders(std::move(result.list));
    m_positions->setPositions(std::move(result.positions));
}

void OrdersPage::lookUp()
{
    // Cleared before the search, so a number that is not found leaves no earlier hit in red.
    m_orders->setHighlighted(std::nullopt);
    const auto found = m_orders->orders().find(m_ui->编辑框_订单搜索->text().toStdString());
    if (!found) {
        m_deps.dialog.ask("没有查询到此订单信息！", false, "提示：");
        return;
    }
    const int row = static_cast<int>(*found);
    m_orders->setHighlighted(row);
    m_ui->超级列表框_订单列表->scrollTo(m_orders->index(row, 0));
    m_ui->超级列表框_订单列表->viewport()->update();
}

void OrdersPage::openItem(int row)
{
    const auto& rows = m_orders->orders().rows;
    // Checked against the current rows before indexing, as this method is public and takes any
    // int.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) {
        return;
    }
    const std::string& itemId = rows[static_cast<std::size_t>(row)].itemId;
    // An order without an item id has no page to open, so the double click does nothing.
    if (!itemId.empty()) {
        m_deps.shell.open(OrderReport::itemPage(m_deps.itemHost, itemId));
    }
}

void OrdersPage::setUpSearchBox()
{
    QLineEdit* box = m_ui->编辑框_订单搜索;
    box->setText(kSearchPlaceholder);
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, &OrdersPage::showSearchLook);
    // The text was set before the signal was connected, so the first grey look has to be applied
    // by hand.
    showSearchLook();
}

// The placeholder is the box's own text, shown grey; it goes when the box gets the focus and
// comes back when the box is left empty.
bool OrdersPage::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* box = m_ui->编辑框_订单搜索;
    if (watched == box) {
        if (event->type() == QEvent::FocusIn && box->text() == kSearchPlaceholder) {
            // Both this and the setText below emit textChanged, which switches the colour through
            // showSearchLook().
            box->clear();
        } else if (event->type() == QEvent::FocusOut && box->text().isEmpty()) {
            box->setText(kSearchPlaceholder);
        }
    }
    // The event is passed on to the base class, so the box still does its own focus handling.
    return QWidget::eventFilter(watched, event);
}

void OrdersPage::showSearchLook()
{
    m_ui->编辑框_订单搜索->setStyleSheet(
        m_ui->编辑框_订单搜索->text() == kSearchPlaceholder ? "color: #9a9a9a;" : "");
}

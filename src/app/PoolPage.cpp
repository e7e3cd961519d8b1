/*
 * Connects the pool page's widgets to the send pool, the auto-clear timer and the preview window.
 * The list shows a PoolModel, and menu actions turn the selected rows into entry ids before they
 * call the pool, since row numbers shift as the pool changes. The pool's changes come back to the
 * list through the model, not through this page. At most one preview is tracked at a time, and an
 * event filter on the main window keeps it alongside.
 */
#include "app/PoolPage.h"

#include "app/PoolModel.h"
#include "app/PreviewWindow.h"
#include "pool/AutoClearTimer.h"
#include "pool/SendPool.h"
#include "ui_PoolPage.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QMenu>

#include <algorithm>

PoolPage::PoolPage(SendPool& pool, AutoClearTimer& autoClear, std::filesystem::path pictureFolder,
                   QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PoolPage>()), m_pool(pool), m_autoClear(autoClear),
      m_pictureFolder(std::move(pictureFolder))
{
    // Creates the widgets that the three set-up calls below use.
    m_ui->setupUi(this);
    setUpList();
    setUpMenu();
    setUpAutoClear();
}

PoolPage::~PoolPage()
{
    // The preview is created without this page as its parent, so it has to be closed here.
    // m_preview is a QPointer and reads null once the window is gone.
    if (m_preview) {
        m_preview->close();
    }
}

void PoolPage::setUpList()
{
    m_model = new PoolModel(m_pool, this);
    QTableView* view = m_ui->超级列表框_发送池;
    // The model comes first: the header has no columns to size or hide until it is set.
    view->setModel(m_model);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setHighlightSections(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        view->setColumnWidth(column, PoolModel::columnWidth(column));
    }
    view->setColumnHidden(PoolModel::kImagesColumn, true);
    connect(view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openPreview(index.row()); });
}

void PoolPage::setUpMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName("发送池菜单");
    QAction* promote = m_menu->addAction("优先发送");
    m_menu->addSeparator();
    QAction* deleteSent = m_menu->addAction("删除已发");
    QAction* deleteSelected = m_menu->addAction("删除选中");
    QAction* deleteAll = m_menu->addAction("删除所有");
    connect(promote, &QAction::triggered, this, [this] {
        const auto ids = selectedIds();
        if (!ids.empty()) {
            // Only the topmost selected row is promoted, even when several are selected.
            m_pool.promote(ids.front());
        }
    });
    connect(deleteSent, &QAction::triggered, this, [this] { m_pool.deleteSent(); });
    connect(deleteSelected, &QAction::triggered, this, [this] {
        // The ids have to be read before the selection is cleared, or there would be nothing left
        // to delete.
        const std::vector<EntryId> ids = selectedIds();
        // The selection goes with its rows; let go of it first, or the list would carry every
        // selected range through each of the removals.
        m_ui->超级列表框_发送池->selectionModel()->clearSelection();
        m_pool.deleteSelected(ids);
    });
    connect(deleteAll, &QAction::triggered, this, [this] { m_pool.deleteAll(); });
    QTableView* view = m_ui->超级列表框_发送池;
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& at) { m_menu->popup(view->viewport()->mapToGlobal(at)); });
}

void PoolPage::setUpAutoClear()
{
    connect(m_ui->选择框_清空发送池, &QCheckBox::toggled, this, [this](bool ticked) {
        // Ticking hands over the minutes as they stand in the field at that moment.
        m_autoClear.setTicked(ticked, m_ui->编辑框_清空发送池时间->text().toStdString());
    });
    // textEdited fires for the user's typing and not for setText().
    connect(m_ui->编辑框_清空发送池时间, &QLineEdit::textEdited, this,
            [this](const QString& minutes) { m_autoClear.minutesEdited(minutes.toStdString()); });
}

std::vector<EntryId> PoolPage::selectedIds() const
{
    // The list selects whole rows: the ranges give them without a look at every cell.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : m_ui->超级列表框_发送池->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    // Ranges come in the order they were selected: 5 to 7 and then 2 to 3 give 2, 3, 5, 6, 7.
    // Sorting puts the top row first, which promoting relies on, and duplicates are dropped.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<EntryId> ids;
    ids.reserve(rows.size());
    for (const int row : rows) {
        ids.push_back(m_model->idAt(row));
    }
    return ids;
}

void PoolPage::openPreview(int row)
{
    // A row out of range or without text opens nothing and leaves the current preview as it is.
    if (row < 0 || row >= m_model->rowCount() || m_model->entryAt(row).text.empty()) {
        return;
    }
    if (m_preview) {
        m_preview->close();
    }
    m_preview = new PreviewWindow(m_pool, m_model->entryAt(row), m_pictureFolder);
    // The top-level window is looked up on each opening, and the filter moves along if the page
    // now sits in another one. An unchanged window keeps its filter.
    if (QWidget* main = window(); main != m_watchedWindow) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = main;
        main->installEventFilter(this);
    }
    placePreview();
    m_preview->show();
}

PreviewWindow* PoolPage::preview() const
{
    return m_preview.data();
}

// Beside the main window: 5 pixels to its right, at the same top.
void PoolPage::placePreview()
{
    if (m_preview && m_watchedWindow) {
        // The frame includes the window's borders: at x 100 and 900 wide, the preview goes to x
        // 1005.
        const QRect frame = m_watchedWindow->frameGeometry();
        m_preview->move(frame.x() + frame.width() + 5, frame.y());
    }
}

bool PoolPage::eventFilter(QObject* watched, QEvent* event)
{
    // The filter just watches. The event goes on to the main window through the base class's
    // result.
    if (watched == m_watchedWindow && event->type() == QEvent::Move) {
        placePreview();
    }
    return QWidget::eventFilter(watched, event);
}

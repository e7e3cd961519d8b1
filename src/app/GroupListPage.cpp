#include "app/GroupListPage.h"

#include "app/GroupListModel.h"
#include "app/TailEditorWindow.h"
#include "channels/GroupListActions.h"
#include "ui_MobileTaobaoGroupListPage.h"
#include "ui_QqGroupListPage.h"
#include "ui_WeChatGroupListPage.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <array>

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

template <typename Form> void buildForm(QWidget* page)
{
    Form().setupUi(page);
}

// The page's form by list kind; the page finds its controls by their names.
constexpr std::array kForms = {&buildForm<Ui::QqGroupListPage>, &buildForm<Ui::WeChatGroupListPage>,
                               &buildForm<Ui::MobileTaobaoGroupListPage>};

constexpr char kDeleteItem[] = "删除选中";
constexpr char kTailItem[] = "设置尾巴";

} // namespace

GroupListPage::GroupListPage(GroupKind kind, GroupList& list, GroupListActions& actions, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_list(list), m_actions(actions)
{
    setUpForm();
    setUpList();
    setUpMenu();
    setUpNameBox();
}

void GroupListPage::setUpForm()
{
    kForms.at(static_cast<std::size_t>(m_kind))(this);
    const GroupKindInfo& info = GroupKinds::info(m_kind);
    m_view = findChild<QTableView*>(fromView(info.control));
    if (auto* clear = findChild<QPushButton*>("按钮_" + fromView(info.clearItem))) {
        connect(clear, &QPushButton::clicked, this, [this] { m_actions.clear(m_kind); });
    }
}

void GroupListPage::setUpList()
{
    m_model = new GroupListModel(m_list, this);
    m_view->setModel(m_model);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_view->setColumnWidth(column, GroupListModel::columnWidth(column));
    }
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const auto row = m_model->listRow(index.row())) {
            m_actions.rowActivated(m_kind, *row);
            Q_EMIT rowActivated();
        }
    });
}

void GroupListPage::setUpMenu()
{
    const GroupKindInfo& info = GroupKinds::info(m_kind);
    m_menu = new QMenu(this);
    m_menu->setObjectName(fromView(info.menu));
    for (std::string_view item : GroupKinds::menuItems(m_kind)) {
        if (item == "-") {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(fromView(item));
        if (item == kDeleteItem) {
            connect(action, &QAction::triggered, this, [this] {
                if (const auto row = currentRow()) {
                    m_actions.removeSelected(m_kind, *row);
                }
            });
        } else if (item == info.clearItem) {
            connect(action, &QAction::triggered, this, [this] { m_actions.clear(m_kind); });
        } else if (item == kTailItem) {
            connect(action, &QAction::triggered, this, &GroupListPage::editTail);
        }
    }
    // As in any list view, the right button first makes the row under it the current one.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (const QModelIndex index = m_view->indexAt(at); index.isValid()) {
            m_view->setCurrentIndex(index);
        }
        m_menu->popup(m_view->viewport()->mapToGlobal(at));
    });
}

QAction* GroupListPage::menuItem(const QString& text) const
{
    for (QAction* action : m_menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

std::optional<std::size_t> GroupListPage::currentRow() const
{
    return m_model->listRow(m_view->currentIndex().row());
}

void GroupListPage::editTail()
{
    const auto row = currentRow();
    if (!row) {
        return;
    }
    m_actions.editTail(m_kind, *row,
                       [this](const std::string& title) { return TailEditorWindow::edit(title, window()); });
}

void GroupListPage::setUpNameBox()
{
    const GroupKindInfo& info = GroupKinds::info(m_kind);
    if (info.nameBox.empty()) {
        return;
    }
    m_nameBox = findChild<QLineEdit*>(fromView(info.nameBox));
    m_placeholder = fromView(info.placeholder);
    m_nameBox->setText(m_placeholder);
    m_nameBox->installEventFilter(this);
    connect(m_nameBox, &QLineEdit::textChanged, this, &GroupListPage::showPlaceholderLook);
    showPlaceholderLook();
    auto* add = findChild<QPushButton*>("按钮_添加" + fromView(info.label) + "名称");
    connect(add, &QPushButton::clicked, this, &GroupListPage::addByName);
}

void GroupListPage::addByName()
{
    if (m_actions.addByName(m_kind, m_nameBox->text().toStdString())) {
        m_nameBox->setText(m_placeholder);
    }
}

// The placeholder is the box's own text, shown grey; it goes when the box gets the focus and
// comes back when the box is left empty.
bool GroupListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_nameBox) {
        if (event->type() == QEvent::FocusIn && m_nameBox->text() == m_placeholder) {
            m_nameBox->clear();
        } else if (event->type() == QEvent::FocusOut && m_nameBox->text().isEmpty()) {
            m_nameBox->setText(m_placeholder);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GroupListPage::showPlaceholderLook()
{
    m_nameBox->setStyleSheet(m_nameBox->text() == m_placeholder ? "color: #9a9a9a;" : "");
}

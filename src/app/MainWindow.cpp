#include "app/MainWindow.h"

#include "app/AppResources.h"
#include "app/LogModel.h"
#include "log/StatusLine.h"
#include "platform/MessageDialog.h"
#include "ui_MainWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMetaObject>
#include <QPixmap>
#include <QVBoxLayout>

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Header buttons in page order: button i selects page i of 选择夹_主.
constexpr std::array kHeaderButtons = {"图形按钮_首页", "图形按钮_数据", "图形按钮_文案", "图形按钮_群发",
                                       "图形按钮_订单", "图形按钮_工具", "图形按钮_设置", "图形按钮_联盟"};

// Sub-page buttons and the tab control each one switches.
struct SubPageButton {
    const char* button;
    const char* tabControl;
};
constexpr std::array kSubPageButtons = {
    SubPageButton{"超级按钮_发送池", "选择夹_数据"},     SubPageButton{"超级按钮_云数据", "选择夹_数据"},
    SubPageButton{"超级按钮_监控数据", "选择夹_数据"},   SubPageButton{"超级按钮_自选数据", "选择夹_数据"},
    SubPageButton{"超级按钮_生成日记", "选择夹_数据"},   SubPageButton{"超级按钮_QQ群设置", "选择夹_群发"},
    SubPageButton{"超级按钮_微信群设置", "选择夹_群发"}, SubPageButton{"超级按钮_手淘群设置", "选择夹_群发"},
    SubPageButton{"超级按钮_基本设置", "选择夹_设置"},   SubPageButton{"超级按钮_底部文字", "选择夹_设置"},
    SubPageButton{"超级按钮_定时计划", "选择夹_设置"},
};

// Shown beside the log in its normal layout, hidden while it is enlarged. A control of the list
// that is not (yet) on the window is skipped.
constexpr std::array kNormalLayoutControls = {"按钮_开始发送", "按钮_保存配置", "选择框_定时"};

struct LogLayout {
    int top;
    int width;
    int height;
    int textColumnWidth;
    const char* nextCaption;
};
constexpr LogLayout kNormalLog{538, MainWindow::kNormalLogWidth, 96, 540, "展开"};
constexpr LogLayout kEnlargedLog{84, 834, 550, 640, "收起"};

constexpr int kTimeColumnWidth = 154;

} // namespace

MainWindow::MainWindow(ActivityLog& log, MessageDialog& dialog, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::MainWindow>()),
      m_dialog(dialog), m_drag(*this), m_channel(std::make_shared<UiChannel>(this))
{
    initAppResources();
    m_ui->setupUi(this);
    setFixedSize(852, 704);
    setUpHeader();
    setUpSubPageButtons();
    setUpLog(log);
    connect(m_ui->按钮_保存配置, &QPushButton::clicked, this, &MainWindow::saveRequested);
    connect(m_ui->按钮_开始发送, &QPushButton::clicked, this, &MainWindow::startClicked);
    connect(m_ui->选择框_定时, &QCheckBox::clicked, this, &MainWindow::planBoxClicked);
    selectPage(Page::Home);
}

MainWindow::~MainWindow()
{
    m_channel->detach();
}

void MainWindow::setUpHeader()
{
    for (std::size_t i = 0; i < kHeaderButtons.size(); ++i) {
        auto* button = findChild<QAbstractButton*>(kHeaderButtons[i]);
        connect(button, &QAbstractButton::clicked, this, [this, i] { selectPage(static_cast<Page>(i)); });
    }
    connect(m_ui->按钮_最小化, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(m_ui->按钮_关闭, &QToolButton::clicked, this, &QWidget::close);
}

void MainWindow::setUpSubPageButtons()
{
    std::map<QString, QButtonGroup*> groups;
    for (const SubPageButton& entry : kSubPageButtons) {
        auto*& group = groups[entry.tabControl];
        if (group == nullptr) {
            group = new QButtonGroup(this);
        }
        auto* button = findChild<QAbstractButton*>(entry.button);
        group->addButton(button);
        const QString name = entry.button;
        connect(button, &QAbstractButton::clicked, this, [this, name] { selectSubPage(name); });
    }
}

void MainWindow::setUpLog(ActivityLog& log)
{
    m_logModel = new LogModel(log, this);
    QTableView* view = m_ui->超级列表框_日记;
    view->setModel(m_logModel);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setHighlightSections(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setColumnWidth(0, kTimeColumnWidth);
    view->setColumnWidth(1, kNormalLog.textColumnWidth);
    connect(m_logModel, &LogModel::refreshed, view, &QTableView::scrollToTop);
    connect(m_ui->按钮_日记操作, &QPushButton::clicked, this, &MainWindow::toggleLog);
}

void MainWindow::setPageContent(Page page, QWidget* content)
{
    QWidget* host = m_ui->选择夹_主->widget(static_cast<int>(page));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void MainWindow::setPageFooter(Page page, QWidget* footer)
{
    QWidget* host = m_ui->选择夹_主->widget(static_cast<int>(page));
    const int top =
        host->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)->geometry().bottom() + 1;
    // The page shows down to the log in its normal layout.
    const int bottom = kNormalLog.top - m_ui->选择夹_主->y();
    footer->setParent(host);
    footer->setGeometry(0, top, m_ui->选择夹_主->width(), bottom - top);
    footer->show();
}

QStackedWidget* MainWindow::subPageStack(const QString& buttonName) const
{
    for (const SubPageButton& entry : kSubPageButtons) {
        if (buttonName == entry.button) {
            return findChild<QStackedWidget*>(entry.tabControl);
        }
    }
    return nullptr;
}

void MainWindow::setSubPage(const QString& buttonName, QWidget* content)
{
    QStackedWidget* stack = subPageStack(buttonName);
    content->setObjectName(content->objectName().isEmpty() ? buttonName + "_页" : content->objectName());
    content->setProperty("subPageButton", buttonName);
    stack->addWidget(content);
    if (stack->count() == 1) {
        selectSubPage(buttonName);
    }
}

void MainWindow::selectSubPage(const QString& buttonName)
{
    QStackedWidget* stack = subPageStack(buttonName);
    for (int i = 0; i < stack->count(); ++i) {
        if (stack->widget(i)->property("subPageButton").toString() == buttonName) {
            stack->setCurrentIndex(i);
        }
    }
    // The pressed button takes the highlighted look; its group gives the others the normal one.
    findChild<QAbstractButton*>(buttonName)->setChecked(true);
}

void MainWindow::selectPage(Page page)
{
    const int index = static_cast<int>(page);
    m_ui->选择夹_主->setCurrentIndex(index);
    for (std::size_t i = 0; i < kHeaderButtons.size(); ++i) {
        findChild<QAbstractButton*>(kHeaderButtons[i])->setEnabled(static_cast<int>(i) != index);
    }
    m_ui->超级列表框_日记->show();
    m_ui->按钮_日记操作->show();
    if (page == Page::Home || m_ui->超级列表框_日记->width() == kNormalLogWidth) {
        setNormalLayoutControlsVisible(true);
    }
}

void MainWindow::setNormalLayoutControlsVisible(bool visible)
{
    for (const char* name : kNormalLayoutControls) {
        if (auto* control = findChild<QWidget*>(name)) {
            control->setVisible(visible);
        }
    }
}

void MainWindow::toggleLog()
{
    QPushButton* button = m_ui->按钮_日记操作;
    const bool enlarge = button->text() == QStringLiteral("展开");
    const LogLayout& layout = enlarge ? kEnlargedLog : kNormalLog;
    QTableView* view = m_ui->超级列表框_日记;
    button->setText(layout.nextCaption);
    view->setGeometry(view->x(), layout.top, layout.width, layout.height);
    view->setColumnWidth(1, layout.textColumnWidth);
    button->move(button->x(), layout.top);
    button->raise();
    setNormalLayoutControlsVisible(!enlarge);
}

void MainWindow::setStartCaption(const QString& caption)
{
    m_ui->按钮_开始发送->setText(caption);
}

void MainWindow::setPlanBoxTicked(bool ticked)
{
    m_ui->选择框_定时->setChecked(ticked);
}

void MainWindow::setTitleText(const QString& title, bool brandedLogo)
{
    setWindowTitle(title);
    m_ui->标签_标题->setText(title);
    m_ui->图片框_标志->setPixmap(
        QPixmap(brandedLogo ? "app:header/logo-branded.png" : "app:header/logo.png"));
}

namespace {

// Style sheets are costly to apply: only a change of colour sets one.
void showStatusLabel(QLabel* label, const StatusLabel& status)
{
    const QString text = QString::fromStdString(status.text);
    if (label->text() != text) {
        label->setText(text);
    }
    const QString style = status.colour ? QString("color: rgb(%1, %2, %3);")
                                              .arg(status.colour->r)
                                              .arg(status.colour->g)
                                              .arg(status.colour->b)
                                        : QString();
    if (label->styleSheet() != style) {
        label->setStyleSheet(style);
    }
}

// The newest text of each label that the UI thread has yet to show: workers may write a label
// thousands of times a second (every log line rewrites 已发), the label shows the last one.
struct PendingLabels {
    std::mutex mutex;
    std::array<std::optional<StatusLabel>, StatusLine::kLabelCount> latest;
};

} // namespace

void MainWindow::bindStatusLine(StatusLine& statusLine)
{
    constexpr std::array kLabels = {StatusLine::Label::Running, StatusLine::Label::Alliance,
                                    StatusLine::Label::Pool,    StatusLine::Label::Sent,
                                    StatusLine::Label::CoolQ,   StatusLine::Label::Pause};
    std::array<QLabel*, StatusLine::kLabelCount> labels{};
    for (StatusLine::Label which : kLabels) {
        auto* label = findChild<QLabel*>(QString::fromUtf8(StatusLine::controlName(which)));
        labels.at(static_cast<std::size_t>(which)) = label;
        showStatusLabel(label, statusLine.label(which));
    }
    auto pending = std::make_shared<PendingLabels>();
    statusLine.addObserver(
        [labels, pending, channel = m_channel](StatusLine::Label which, const StatusLabel& status) {
            const auto slot = static_cast<std::size_t>(which);
            std::lock_guard lock(pending->mutex);
            const bool posted = pending->latest.at(slot).has_value();
            pending->latest.at(slot) = status;
            if (posted) {
                return;
            }
            channel->post([label = labels.at(slot), slot, pending] {
                std::optional<StatusLabel> latest;
                {
                    std::lock_guard lock(pending->mutex);
                    latest.swap(pending->latest.at(slot));
                }
                showStatusLabel(label, *latest);
            });
        });
}

void MainWindow::requestWindowState(int request)
{
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            if (request == 1) {
                showMinimized();
            } else if (request == 2) {
                showNormal();
                raise();
                activateWindow();
            }
        },
        Qt::QueuedConnection);
}

void MainWindow::setCloseConfirmedHandler(std::function<void()> handler)
{
    m_closeConfirmed = std::move(handler);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeAnswered) {
        event->accept();
        return;
    }
    if (m_dialog.ask("是否关闭软件？", true, "提示：") != MessageDialog::kOk) {
        event->ignore();
        return;
    }
    m_closeAnswered = true;
    if (m_closeConfirmed) {
        m_closeConfirmed();
    }
    event->accept();
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent*)
{
    m_drag.release();
}

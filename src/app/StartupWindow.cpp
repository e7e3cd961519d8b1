#include "app/StartupWindow.h"

#include "app/AppResources.h"
#include "platform/MessageDialog.h"
#include "ui_StartupWindow.h"

#include <QTimer>

StartupWindow::StartupWindow(const QString& title, MessageDialog& dialog, CacheCleaner cleaner,
                             int revealDelayMs, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::StartupWindow>()), m_dialog(dialog),
      m_cleaner(std::move(cleaner)), m_revealDelayMs(revealDelayMs),
      m_channel(std::make_shared<UiChannel>(this))
{
    initAppResources();
    m_ui->setupUi(this);
    setFixedSize(400, 300);
    setWindowTitle(title);
    m_ui->按钮_清除缓存->hide();
    m_ui->按钮_进入软件->hide();
    connect(m_ui->按钮_进入软件, &QPushButton::clicked, this, [this] {
        m_ui->按钮_进入软件->setEnabled(false);
        Q_EMIT enterRequested();
    });
    connect(m_ui->按钮_清除缓存, &QPushButton::clicked, this, &StartupWindow::clearCache);
}

StartupWindow::~StartupWindow()
{
    m_channel->detach();
}

void StartupWindow::showEvent(QShowEvent*)
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(m_revealDelayMs, this, &StartupWindow::revealButtons);
    }
}

void StartupWindow::revealButtons()
{
    m_ui->图片框_动画->hide();
    m_ui->按钮_清除缓存->show();
    m_ui->按钮_进入软件->show();
}

void StartupWindow::showStatus(const std::string& text)
{
    m_channel->post([this, text] { m_ui->状态条->setText(QString::fromStdString(text)); });
}

void StartupWindow::clearCache()
{
    if (m_dialog.ask("是否删除缓存？删除后商品数据也会删除！", true) != MessageDialog::kOk) {
        return;
    }
    // Entering now would open the session on the pool file and memory files being deleted.
    m_ui->按钮_清除缓存->setEnabled(false);
    m_ui->按钮_进入软件->setEnabled(false);
    m_cleaning = std::jthread([this] {
        showStatus("开始删除缓存！");
        m_cleaner([this](const std::string& text) { showStatus(text); });
        showStatus("删除缓存完成！");
        m_dialog.ask("删除缓存完成！");
        m_channel->post([this] {
            m_ui->按钮_进入软件->setEnabled(true);
            m_ui->按钮_清除缓存->setEnabled(true);
        });
    });
}

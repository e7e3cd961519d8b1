#include "app/AuthorizationWindow.h"

#include "app/AppResources.h"
#include "platform/qt/BrowserProcess.h"
#include "ui_AuthorizationWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QWebEngineView>

AuthorizationWindow::AuthorizationWindow(AuthorizationGrant grant, Accept accept, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_ui(std::make_unique<Ui::AuthorizationWindow>()), m_grant(std::move(grant)),
      m_accept(std::move(accept)), m_drag(*this), m_channel(std::make_shared<UiChannel>(this))
{
    initAppResources();
    m_ui->setupUi(this);
    setFixedSize(600, 550);
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->图片框1->installEventFilter(this);
    m_ui->标签->installEventFilter(this);
    connect(m_ui->互联网浏览器, &QWebEngineView::urlChanged, this, &AuthorizationWindow::addressChanged);
    m_ui->互联网浏览器->setUrl(QUrl(QString::fromStdString(m_grant.pageUrl())));
}

AuthorizationWindow::~AuthorizationWindow()
{
    m_channel->detach();
}

void AuthorizationWindow::prepareProcess()
{
    BrowserProcess::prepare();
}

void AuthorizationWindow::addressChanged(const QUrl& address)
{
    if (m_caught) {
        return;
    }
    auto session = m_grant.sessionFrom(address.toString(QUrl::FullyEncoded).toStdString());
    if (!session) {
        return;
    }
    m_caught = true;
    m_ui->互联网浏览器->stop();
    m_ui->互联网浏览器->hide();
    m_ui->图片框1->show();
    m_ui->标签->raise();
    m_accepting = std::jthread([this, session = std::move(*session)](std::stop_token stop) {
        m_accept(session, stop);
        m_channel->post([this] {
            Q_EMIT accepted();
            close();
        });
    });
}

bool AuthorizationWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == m_ui->标签 && press && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    if (watched != m_ui->图片框1) {
        return QWidget::eventFilter(watched, event);
    }
    // The picture is the window's caption while it is shown.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_drag.press(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        m_drag.move(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        m_drag.release();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void AuthorizationWindow::closeEvent(QCloseEvent* event)
{
    hide();
    Q_EMIT closed();
    event->accept();
}

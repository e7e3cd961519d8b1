#pragma once

#include "affiliate/AuthorizationGrant.h"
#include "app/UiChannel.h"
#include "app/WindowDrag.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

class QUrl;

namespace Ui {
class AuthorizationWindow;
}

// "登录授权": the open-platform's login page in a browser. Once the page sends the browser on to
// an address carrying a session value for this window's grant, the browser makes way for a
// picture, the value is handed on on a worker, and the window closes. The value is never shown.
class AuthorizationWindow : public QWidget {
    Q_OBJECT
public:
    // Takes the caught session value; runs on a worker, and may be stopped by the window closing.
    using Accept = std::function<void(const std::string& session, std::stop_token stop)>;

    AuthorizationWindow(AuthorizationGrant grant, Accept accept, QWidget* parent = nullptr);
    ~AuthorizationWindow() override;

    // What the embedded browser needs before the application object exists.
    static void prepareProcess();

Q_SIGNALS:
    // The session value was handed on; the window closes right after.
    void accepted();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addressChanged(const QUrl& address);

    std::unique_ptr<Ui::AuthorizationWindow> m_ui;
    AuthorizationGrant m_grant;
    Accept m_accept;
    WindowDrag m_drag;
    bool m_caught = false;
    std::shared_ptr<UiChannel> m_channel;
    std::jthread m_accepting; // stopped and joined first when the window goes
};

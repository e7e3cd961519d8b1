#pragma once

#include "helpers/login/LoginStart.h"
#include "helpers/login/LoginText.h"
#include "helpers/login/SessionCookies.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QNetworkCookie;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// The login page in a browser of its own: a profile off the record, so nothing of the session
// stays on disk. With credentials the form is filled in and sent once; the user finishes any
// captcha or confirmation by hand. Once the session cookies are all there, the nick is read,
// and only a nick the site shows means the user is logged in: a visitor gets cookies of the same
// names. Without one the window waits for the session to change and looks again. Closing the
// window hands over nothing.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // Runs once: with the answer, or without one when the user closed the window.
    using Finished = std::function<void(std::optional<std::string> payload)>;

    LoginWindow(LoginSite site, FormFields fields, std::optional<LoginText::Credentials> credentials,
                Finished finished);
    ~LoginWindow() override;

    // Shows the window and opens the login page.
    void open();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void pageLoaded();
    void tryFill();
    bool tellsOfSession(const std::string& name) const;
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);
    void checkSession();
    void readNick();
    void nickPageLoaded(bool ok);
    void answer(const std::string& nickFromPage);
    void finish(std::optional<std::string> payload);

    LoginSite m_site;
    FormFields m_fields;
    std::optional<LoginText::Credentials> m_credentials; // dropped once the form is sent
    Finished m_finished;
    SessionCookies m_cookies;

    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    QWebEnginePage* m_nickPage = nullptr;
    QTimer m_fillTimer;
    int m_fillTries = 0;
    QTimer m_settle;
    QTimer m_nickTimeout;
    bool m_filled = false;
    bool m_fillRunning = false;
    bool m_readingNick = false;
    bool m_changedWhileReading = false; // the session changed while its nick was being read
    bool m_finishedOnce = false;
};

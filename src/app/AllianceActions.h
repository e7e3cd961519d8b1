#pragma once

#include "affiliate/PromotionPosition.h"
#include "affiliate/WorkerSlot.h"
#include "app/UiChannel.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class AllianceSession;
class AuthorizationWindow;
class QWidget;
class TopApiClient;
struct ServiceConfig;

// The alliance's buttons, wherever they sit on the main window: the login, the lists of
// promotion positions, and the open-platform authorisation with its window. Requests run on
// workers; what they bring back is shown on the UI thread.
class AllianceActions {
public:
    // window: the main window; position lists and buttons are found in it by control name.
    AllianceActions(AllianceSession& alliance, TopApiClient& client, const ServiceConfig& services,
                    QWidget& window);
    ~AllianceActions();
    AllianceActions(const AllianceActions&) = delete;
    AllianceActions& operator=(const AllianceActions&) = delete;

    // Connects every alliance button the window holds; a button whose page does not exist yet
    // is skipped. Call once all pages are in place.
    void connectButtons();
    // Runs on the UI thread after an action changed the settings behind the page's controls.
    void setSettingsChanged(std::function<void()> changed);
    // Runs on the UI thread when the authorisation window has closed.
    void setAuthorizationClosed(std::function<void()> closed);

    void login();
    // Refills each of lists that exists on the window: its prompt, then the user's positions.
    void fetchPositions(std::span<const PositionLists::List> lists);
    void authorize();
    void deleteAuthorization();

    // Asks the running requests to stop; idle() says when they are gone. Until then the UI thread
    // keeps serving: a request may be waiting for it (a question, the authorisation window).
    void requestStop();
    bool idle() const;

    // The open authorisation window, if any.
    AuthorizationWindow* authorizationWindow() const;

private:
    void openAuthorizationWindow(const std::string& memberId);
    void fillLists(std::span<const PositionLists::List> lists,
                   const std::vector<PromotionPosition>& positions);
    void runClientCall(void (TopApiClient::*call)(std::stop_token));

    AllianceSession& m_alliance;
    TopApiClient& m_client;
    const ServiceConfig& m_services;
    QWidget& m_window;
    std::function<void()> m_settingsChanged;
    std::function<void()> m_authorizationClosed;
    QPointer<AuthorizationWindow> m_authorization;
    std::shared_ptr<UiChannel> m_channel;
    // Stopped and joined before anything above goes.
    WorkerSlot m_positionsRun;
    WorkerSlot m_clientRun;
};

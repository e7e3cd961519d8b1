#include "app/AllianceActions.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/AuthorizationGrant.h"
#include "affiliate/TopApiClient.h"
#include "app/AuthorizationWindow.h"
#include "settings/ServiceConfig.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

#include <array>

namespace {

QString controlName(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The buttons that fill position lists, and the lists each one fills.
struct PositionButton {
    const char* button;
    std::span<const PositionLists::List> lists;
};
const std::array kPositionButtons = {
    PositionButton{"按钮_获取PID", PositionLists::kChannelLists},
    PositionButton{"按钮_分群获取PID", {&PositionLists::kGroupList, 1}},
    PositionButton{"按钮_订单PID获取", {&PositionLists::kOrderList, 1}},
    PositionButton{"按钮_获取日记PID", {&PositionLists::kDiaryList, 1}},
};

struct ActionButton {
    const char* button;
    void (AllianceActions::*action)();
};
constexpr std::array kActionButtons = {
    ActionButton{"按钮_登录联盟", &AllianceActions::login},
    ActionButton{"按钮_api授权", &AllianceActions::authorize},
    ActionButton{"按钮_api删除授权", &AllianceActions::deleteAuthorization},
};

} // namespace

AllianceActions::AllianceActions(AllianceSession& alliance, TopApiClient& client,
                                 const ServiceConfig& services, QWidget& window)
    : m_alliance(alliance), m_client(client), m_services(services), m_window(window),
      m_channel(std::make_shared<UiChannel>(&window))
{
    // The client asks from the worker that runs 授权登录; the window belongs to the UI thread.
    m_client.setWindowOpener([channel = m_channel, this](const std::string& memberId) {
        channel->post([this, memberId] { openAuthorizationWindow(memberId); });
    });
}

AllianceActions::~AllianceActions()
{
    m_channel->detach();
    m_positionsRun.stop();
    m_clientRun.stop();
    m_client.setWindowOpener({});
    delete m_authorization.data();
}

void AllianceActions::connectButtons()
{
    for (const ActionButton& entry : kActionButtons) {
        if (auto* button = m_window.findChild<QAbstractButton*>(entry.button)) {
            QObject::connect(button, &QAbstractButton::clicked, &m_window,
                             [this, action = entry.action] { (this->*action)(); });
        }
    }
    for (const PositionButton& entry : kPositionButtons) {
        if (auto* button = m_window.findChild<QAbstractButton*>(entry.button)) {
            QObject::connect(button, &QAbstractButton::clicked, &m_window,
                             [this, lists = entry.lists] { fetchPositions(lists); });
        }
    }
}

void AllianceActions::setSettingsChanged(std::function<void()> changed)
{
    m_settingsChanged = std::move(changed);
}

void AllianceActions::setAuthorizationClosed(std::function<void()> closed)
{
    m_authorizationClosed = std::move(closed);
}

void AllianceActions::login()
{
    m_alliance.startLogin();
}

void AllianceActions::fetchPositions(std::span<const PositionLists::List> lists)
{
    if (!m_alliance.requireLogin()) {
        return;
    }
    m_positionsRun.restart([this, lists](std::stop_token stop) {
        auto positions = m_alliance.listPromotionPositions(stop);
        if (!stop.stop_requested()) {
            m_channel->post([this, lists, positions = std::move(positions)] { fillLists(lists, positions); });
        }
    });
}

void AllianceActions::fillLists(std::span<const PositionLists::List> lists,
                                const std::vector<PromotionPosition>& positions)
{
    for (const PositionLists::List& list : lists) {
        auto* combo = m_window.findChild<QComboBox*>(controlName(list.control));
        if (combo == nullptr) {
            continue;
        }
        combo->clear();
        for (const std::string& item : PositionLists::items(list.prompt, positions)) {
            combo->addItem(QString::fromStdString(item));
        }
        combo->setCurrentIndex(0);
    }
}

void AllianceActions::authorize()
{
    runClientCall(&TopApiClient::authorize);
}

void AllianceActions::deleteAuthorization()
{
    runClientCall(&TopApiClient::deleteAuthorization);
}

void AllianceActions::runClientCall(void (TopApiClient::*call)(std::stop_token))
{
    m_clientRun.restart([this, call](std::stop_token stop) {
        (m_client.*call)(stop);
        m_channel->post([this] {
            if (m_settingsChanged) {
                m_settingsChanged();
            }
        });
    });
}

void AllianceActions::requestStop()
{
    m_positionsRun.requestStop();
    m_clientRun.requestStop();
}

bool AllianceActions::idle() const
{
    return m_positionsRun.idle() && m_clientRun.idle();
}

AuthorizationWindow* AllianceActions::authorizationWindow() const
{
    return m_authorization.data();
}

void AllianceActions::openAuthorizationWindow(const std::string& memberId)
{
    // Each opening gets a state of its own; an older window's page no longer counts.
    delete m_authorization.data();
    auto accept = [this, memberId](const std::string& session, std::stop_token stop) {
        m_client.acceptAuthorization(memberId, session, std::move(stop));
    };
    m_authorization = new AuthorizationWindow(
        AuthorizationGrant(m_services.oauthAuthorize, m_services.topAppKey), std::move(accept), &m_window);
    QObject::connect(m_authorization, &AuthorizationWindow::accepted, &m_window, [this] {
        if (m_settingsChanged) {
            m_settingsChanged();
        }
    });
    QObject::connect(m_authorization, &AuthorizationWindow::closed, &m_window, [this] {
        if (m_authorizationClosed) {
            m_authorizationClosed();
        }
    });
    m_authorization->show();
}

#pragma once

#include "affiliate/AuthorizationStore.h"
#include "platform/Clock.h"
#include "web/HttpError.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ActivityLog;
class AllianceSession;
class MessageDialog;
class SettingsStore;
struct ServiceConfig;

// The open-platform methods behind a conversion, each tried first through the maker's relay and,
// when the relay's answer is unusable, as a signed call to the gateway; and the user's
// authorisation of the program's open-platform application (the session value).
//
// The application's key and secret come from the service configuration and are never shown or
// logged; nor is the session value. Calls keep no state and may run on many threads at once.
class TopApiClient {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    static constexpr std::string_view kDefaultItemFields =
        "num_iid,title,pict_url,small_images,reserve_price,zk_final_price,user_type,provcity,item_url,nick,"
        "seller_id,volume";
    // How long a shared authorisation is taken as valid.
    static constexpr int kAuthorizationDays = 20;
    // What 删除授权 overwrites the shared authorisation with: an old date makes every reader
    // authorise again.
    static constexpr std::string_view kDeletedSession = "0";
    static constexpr std::string_view kDeletedTime = "2000年1月1日 00:00:00";

    // Opens the authorisation window for a member id. Called on the thread that runs
    // authorize(); the GUI hands it to its own thread.
    using WindowOpener = std::function<void(const std::string& memberId)>;

    TopApiClient(const ServiceConfig& services, const Clock& clock, SettingsStore& settings,
                 AllianceSession& alliance, MessageDialog& dialog, ActivityLog& log);
    void setWindowOpener(WindowOpener opener);

    // The signed gateway call; the answer's bytes, none without a key and secret.
    std::string call(std::string_view method, Parameters parameters, std::string_view format = "xml",
                     std::string_view session = {}, std::stop_token stop = {}) const;

    std::string itemInfo(std::string_view itemIds, std::string_view platform,
                         std::string_view fields = kDefaultItemFields, std::stop_token stop = {}) const;
    std::string privilegeLink(std::string_view itemId, std::string_view adzoneId, std::string_view platform,
                              std::string_view siteId, std::string_view me, std::string_view session,
                              std::stop_token stop = {}) const;
    // The short URL, or "".
    std::string shortLink(std::string_view url, std::stop_token stop = {}) const;
    // The Taobao token, or "".
    std::string taobaoToken(std::string_view text, std::string_view url, std::string_view logo,
                            std::stop_token stop = {}) const;

    // 按钮_api授权 and 按钮_api删除授权. Both may make requests: run them off the UI thread.
    // With 转链方式 on the current methods, 授权登录 first tells in the log which of them the
    // application may call.
    void authorize(std::stop_token stop = {});
    void deleteAuthorization(std::stop_token stop = {});
    // The authorisation window caught a session value for member: shares it when several
    // computers share the account, and keeps it in the settings.
    void acceptAuthorization(const std::string& memberId, const std::string& session,
                             std::stop_token stop = {});
    // The member id of the QQ-group position, else of the WeChat-group one; "" when neither is set.
    std::string memberId() const;

    // The request body of a call: pairs sorted by name (byte order), empty names and values
    // dropped, each value percent-encoded, and the signature over name + value of each pair
    // between two copies of the secret.
    static std::string signedBody(Parameters parameters, std::string_view secret);
    // "2018-05-07 09:03:04": the open platform's Beijing time (UTC+8) of a Unix time in ms,
    // whatever this machine's time zone.
    static std::string timestamp(std::int64_t unixMillis);

private:
    // A request that never got an answer is named in the log; the caller goes on as without one.
    void logFailure(std::string_view service, HttpError error) const;
    std::string relay(const std::string& pageAndQuery, std::stop_token stop) const;
    std::string gatewayText(std::string_view method, Parameters parameters, std::string_view format,
                            std::string_view session, std::stop_token stop) const;
    void setSession(const std::string& session);
    void probePermissions(std::stop_token stop);

    const ServiceConfig& m_services;
    const Clock& m_clock;
    SettingsStore& m_settings;
    AllianceSession& m_alliance;
    MessageDialog& m_dialog;
    ActivityLog& m_log;
    AuthorizationStore m_store;
    WindowOpener m_openWindow;
};

#pragma once

#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

// Calls on the QQ bot's OneBot v11 HTTP API: POST <api_url>/<action> with a JSON body and, when a
// token is set, "Authorization: Bearer <token>". Answers are bounded in size and time.
class OneBotApi : public QObject {
public:
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;
    static constexpr int kTimeoutMs = 10000;

    // The answer's body, or nullopt and what went wrong.
    using Done = std::function<void(std::optional<std::string> answer, std::string error)>;

    OneBotApi(std::string apiUrl, std::string accessToken, QObject* parent = nullptr);
    // Calls still running are dropped without their answers.
    ~OneBotApi() override;

    void call(const std::string& action, Done done);

private:
    std::string m_apiUrl;
    std::string m_accessToken;
    QNetworkAccessManager m_network;
};

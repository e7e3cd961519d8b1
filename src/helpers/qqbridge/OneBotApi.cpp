#include "helpers/qqbridge/OneBotApi.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

OneBotApi::OneBotApi(std::string apiUrl, std::string accessToken, QObject* parent)
    : QObject(parent), m_apiUrl(std::move(apiUrl)), m_accessToken(std::move(accessToken)), m_network(this)
{
}

OneBotApi::~OneBotApi()
{
    for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>()) {
        reply->disconnect(this);
        reply->abort();
    }
}

void OneBotApi::call(const std::string& action, Done done)
{
    QNetworkRequest request(QUrl(QString::fromStdString(m_apiUrl + "/" + action)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(kTimeoutMs);
    if (!m_accessToken.empty()) {
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + m_accessToken));
    }
    QNetworkReply* reply = m_network.post(request, QByteArray("{}"));
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, tooLarge] {
        if (reply->bytesAvailable() > kMaxAnswerBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*tooLarge) {
            done(std::nullopt, "回答太大");
        } else if (status == 401 || status == 403) {
            done(std::nullopt, "access_token 不对（HTTP " + std::to_string(status) + "）");
        } else if (reply->error() != QNetworkReply::NoError) {
            done(std::nullopt, reply->errorString().toStdString());
        } else {
            done(reply->readAll().toStdString(), {});
        }
    });
}

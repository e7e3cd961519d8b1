#include "helpers/deals/DealsWindow.h"

#include "helpers/deals/HelperPayload.h"
#include "platform/MailboxTransport.h"
#include "settings/FileUtil.h"
#include "web/HttpClient.h"
#include "web/HttpError.h"
#include "web/RequestObject.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace {

constexpr int kPictureSize = 96;

struct Fetched {
    std::string text;
    HttpError error = HttpError::None;
};

Fetched fetchText(const std::string& url, std::stop_token stop)
{
    RequestObject request(std::move(stop));
    if (!request.open("GET", url)) {
        return {{}, request.error()};
    }
    request.setTimeouts(DealsWindow::kTimeoutMs, DealsWindow::kTimeoutMs, DealsWindow::kTimeoutMs,
                        DealsWindow::kTimeoutMs);
    if (!request.send()) {
        return {{}, request.error()};
    }
    return {request.responseText(), HttpError::None};
}

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

DealsWindow::DealsWindow(ServiceConfig services, AppPaths paths, MailboxTransport& mailbox, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_paths(std::move(paths)), m_mailbox(mailbox)
{
    setWindowTitle("好单推荐");
    resize(520, 640);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName("标签_状态");
    layout->addWidget(m_status);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll);
}

DealsWindow::~DealsWindow()
{
    m_loader.request_stop();
    if (m_loader.joinable()) {
        m_loader.join();
    }
}

std::string DealsWindow::listUrl() const
{
    if (!m_services.recommendationUrl.empty()) {
        return m_services.recommendationUrl;
    }
    if (m_services.dealServiceBase.empty()) {
        return {};
    }
    std::string base = m_services.dealServiceBase;
    while (base.ends_with('/')) {
        base.pop_back();
    }
    return base + "/getP?yongjin=0&max_price=100000&min_price=0&page=1";
}

void DealsWindow::load(std::function<void()> loaded)
{
    const std::string url = listUrl();
    if (url.empty()) {
        setStatus("未配置推荐商品地址（services.ini [maker] recommendation_url 或 deal_service_base）。");
        return;
    }
    setStatus("正在读取推荐商品…");
    m_loader = std::jthread([this, url, loaded = std::move(loaded)](std::stop_token stop) {
        std::vector<Deal> deals;
        const Fetched list = fetchText(url, stop);
        // An empty list would say nothing of why: the failure is shown instead.
        std::string failure = httpFailureLine("推荐商品", list.error);
        for (DealRecord& record : DealRecord::cutAll(list.text)) {
            if (stop.stop_requested()) {
                return;
            }
            if (record.itemId.empty()) {
                continue;
            }
            const HttpResponse picture = HttpClient::sendObject(record.pictureUrl(), kTimeoutMs / 1000, stop);
            deals.push_back({std::move(record), picture.bytes});
        }
        if (stop.stop_requested()) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, deals = std::move(deals), failure = std::move(failure), loaded]() mutable {
                showDeals(std::move(deals));
                if (!failure.empty()) {
                    setStatus(qs(failure));
                }
                if (loaded) {
                    loaded();
                }
            },
            Qt::QueuedConnection);
    });
}

void DealsWindow::showDeals(std::vector<Deal> deals)
{
    m_deals = std::move(deals);
    for (std::size_t i = 0; i < m_deals.size(); ++i) {
        addRow(static_cast<int>(i + 1), m_deals[i]);
    }
    setStatus(m_deals.empty()
                  ? QString("暂时没有推荐商品。")
                  : QString("共 %1 个推荐商品：置顶或普通加入发送池，复制到剪贴板。").arg(m_deals.size()));
}

void DealsWindow::addRow(int number, const Deal& deal)
{
    auto* row = new QWidget;
    row->setObjectName(QString("商品_%1").arg(number));
    auto* layout = new QHBoxLayout(row);
    auto* picture = new QLabel(row);
    picture->setFixedSize(kPictureSize, kPictureSize);
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(deal.picture.data()),
                            static_cast<uint>(deal.picture.size()))) {
        picture->setPixmap(
            pixmap.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    layout->addWidget(picture);
    const DealRecord& r = deal.record;
    auto* text = new QLabel(qs(r.title + "\n券后 " + r.afterCoupon + " 元　在售 " + r.shownPrice() +
                               " 元　券 " + r.couponValue + " 元"),
                            row);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    const std::pair<const char*, HelperPayload::Mode> buttons[] = {{"置顶", HelperPayload::Mode::First},
                                                                   {"普通", HelperPayload::Mode::Last},
                                                                   {"复制", HelperPayload::Mode::Copy}};
    for (const auto& [caption, mode] : buttons) {
        auto* button = new QPushButton(caption, row);
        button->setObjectName(QString("按钮_%1_%2").arg(caption).arg(number));
        const std::size_t index = static_cast<std::size_t>(number - 1);
        connect(button, &QPushButton::clicked, this,
                [this, index, m = mode] { pick(index, static_cast<int>(m)); });
        layout->addWidget(button);
    }
    m_rows->insertWidget(m_rows->count() - 1, row);
}

void DealsWindow::pick(std::size_t index, int mode)
{
    const Deal& deal = m_deals.at(index);
    const std::string payload =
        HelperPayload::build(static_cast<HelperPayload::Mode>(mode), m_services.makerWebAddress,
                             savePicture(deal), deal.record.poolText(m_services.itemHost));
    setStatus(m_mailbox.send(kMailboxName, payload) ? QString("已交给软件：%1").arg(qs(deal.record.title))
                                                    : QString("交给软件失败，请确认软件正在运行。"));
}

std::string DealsWindow::savePicture(const Deal& deal) const
{
    if (deal.picture.empty()) {
        return {};
    }
    const std::filesystem::path file =
        m_paths.cacheFile("cache/images", "hdtj_" + deal.record.itemId + ".jpg");
    if (!FileUtil::writeFileAtomic(file, deal.picture)) {
        return {};
    }
    const auto text = file.u8string();
    return std::string(text.begin(), text.end());
}

void DealsWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

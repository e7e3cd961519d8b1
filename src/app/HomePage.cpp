#include "app/HomePage.h"

#include "app/UiChannel.h"
#include "platform/Shell.h"
#include "web/HttpClient.h"

#include <QPixmap>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kTimeoutSeconds = 15;
// An announcement is a short page.
constexpr std::size_t kMaxPageBytes = std::size_t{2} << 20;
constexpr int kViewHeight = 436;

// The announcement is a page from the web shown as rich text: whatever its pictures, style sheets
// or relative names point at, nothing is read for it from this computer (a local file, a FIFO
// or a device would be read on the UI thread) nor fetched from the web. It takes replacing the
// document's own loader, which opens a local file itself when the view's loader gives nothing,
// and handing out a blank for every picture, since the view's picture handler opens the file by
// its name when the document gives no picture.
class AnnouncementDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl&) override
    {
        if (type != QTextDocument::ImageResource) {
            return {};
        }
        QPixmap blank(1, 1);
        blank.fill(Qt::transparent);
        return blank;
    }
};

} // namespace

HomePage::HomePage(std::string address, Shell& shell, QWidget* parent)
    : QWidget(parent), m_view(new QTextBrowser(this)), m_shell(shell),
      m_channel(std::make_shared<UiChannel>(this))
{
    m_view->setObjectName("互联网浏览器_公告");
    m_view->setDocument(new AnnouncementDocument(m_view));
    m_view->setOpenLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // The page ends above the activity log, which lies over the lower part of every page.
    m_view->setMaximumHeight(kViewHeight);
    layout->addWidget(m_view);
    layout->addStretch();
    // Only web addresses leave the program: a page's link must not open local files or programs.
    const QUrl base(QString::fromStdString(address));
    connect(m_view, &QTextBrowser::anchorClicked, this, [this, base](const QUrl& link) {
        const QUrl url = base.resolved(link);
        if (url.scheme() == "http" || url.scheme() == "https") {
            m_shell.open(url.toString().toStdString());
        }
    });
    if (address.empty()) {
        show(gettingStarted());
        return;
    }
    m_fetch = std::jthread([this, address = std::move(address), channel = m_channel](std::stop_token stop) {
        HttpRequest request;
        request.url = address;
        request.timeoutSeconds = kTimeoutSeconds;
        request.stop = stop;
        request.maxBodyBytes = kMaxPageBytes;
        const HttpResponse response = HttpClient::send(request);
        const bool read = response.ok() && response.statusCode == 200 && !response.text.empty();
        const QString html = read ? QString::fromStdString(response.text) : gettingStarted();
        channel->post([this, html] { show(html); });
    });
}

HomePage::~HomePage()
{
    m_channel->detach();
}

void HomePage::show(const QString& html)
{
    m_view->setHtml(html);
    Q_EMIT shown();
}

QString HomePage::gettingStarted()
{
    return QStringLiteral(
        "<h2>欢迎使用雪貂发单软件</h2>"
        "<p>开始发单前，请按顺序完成下面几步：</p>"
        "<ol>"
        "<li>【联盟】页面：填写联盟账号并登录，然后点击【API授权】完成授权。</li>"
        "<li>【联盟】页面：点击【获取PID】，为QQ群和微信群选择推广位。</li>"
        "<li>【群发】页面：添加要发送的QQ群、微信群，并勾选要开启的群发渠道。</li>"
        "<li>【文案】页面：按需要修改QQ、微信和手淘的文案模板。</li>"
        "<li>【数据】页面：把商品加入发送池，或在【工具】页面粘贴文案、转换链接后加入发送池。</li>"
        "<li>点击右下角【开始发送】，软件会按设置的间隔把商品发到各个群。</li>"
        "</ol>"
        "<p>发送前请确认QQ和微信已经登录，并打开要发送的群聊窗口。</p>");
}

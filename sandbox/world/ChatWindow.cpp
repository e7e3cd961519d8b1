/*
 * Keeps a live transcript of delivered messages, one panel per group, by polling a source function
 * instead of being told of arrivals. A timer drives the refresh, which takes the whole record each
 * time, picks out the messages that belong to each panel and appends those beyond the number
 * already shown. That count is the only link between one poll and the next, so a group's messages
 * must keep their order and none may drop out of the record.
 */
#include "world/ChatWindow.h"

#include "platform/sim/SimDesktop.h"
#include "world/DeliveryCheck.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kColumns = 2;
constexpr int kPictureWidth = 160;

// A client that is none of the three compared here gets the mobile-Taobao label.
QString panelTitle(const ChatWindow::Group& group, std::size_t count)
{
    const QString client = group.client == SimDesktop::kQq         ? QStringLiteral("QQ群")
                           : group.client == DeliveryCheck::kQqBot ? QStringLiteral("QQ群（QQ机器人）")
                           : group.client == SimDesktop::kWeChat   ? QStringLiteral("微信群")
                                                                   : QStringLiteral("手淘群");
    return QStringLiteral("<b>%1</b> · %2 · 收到 %3 条")
        .arg(QString::fromStdString(group.name), client)
        .arg(count);
}

// A group posted through the QQ bot is still open in the QQ client the bot runs in: what reaches
// its window shows too.
bool shownIn(const SimMessage& message, const ChatWindow::Group& group)
{
    const bool window = group.client == DeliveryCheck::kQqBot && message.client == SimDesktop::kQq;
    return (message.client == group.client || window) && message.group == group.name;
}

} // namespace

ChatWindow::ChatWindow(Source delivered, std::vector<Group> groups, QWidget* parent)
    : QWidget(parent), m_delivered(std::move(delivered))
{
    setObjectName("模拟聊天");
    setWindowTitle(QStringLiteral("模拟聊天"));
    auto* grid = new QGridLayout(this);
    for (Group& group : groups) {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        Panel panel;
        panel.title = new QLabel(panelTitle(group, 0), box);
        panel.view = new QTextBrowser(box);
        panel.view->setObjectName(QString::fromStdString(group.name));
        // A clicked link must not make the view navigate, which would replace the transcript with
        // the link's target.
        panel.view->setOpenLinks(false);
        column->addWidget(panel.title);
        column->addWidget(panel.view);
        const int index = static_cast<int>(m_panels.size());
        // Fills row by row: with two columns, the third panel (index 2) lands in row 1, column 0.
        grid->addWidget(box, index / kColumns, index % kColumns);
        // Moved only now, since the title and the object name above still read the group.
        panel.group = std::move(group);
        m_panels.push_back(std::move(panel));
    }
    resize(980, 720);
    connect(&m_poll, &QTimer::timeout, this, [this] { refresh(); });
    m_poll.start(kPollMs);
}

void ChatWindow::refresh()
{
    // One snapshot serves all panels in this pass.
    const std::vector<SimMessage> messages = m_delivered();
    for (Panel& panel : m_panels) {
        const std::size_t before = panel.received;
        std::size_t index = 0;
        for (const SimMessage& message : messages) {
            if (!shownIn(message, panel.group)) {
                continue;
            }
            // index counts this group's messages in the record, shown or not. With received at 2
            // and three matches, indexes 0 and 1 are skipped, index 2 is appended and received
            // becomes 3.
            if (index++ >= panel.received) {
                append(panel, message);
                ++panel.received;
            }
        }
        if (panel.received != before) {
            panel.title->setText(panelTitle(panel.group, panel.received));
        }
    }
}

void ChatWindow::append(Panel& panel, const SimMessage& message)
{
    panel.view->append(messageHtml(message));
    // Jumps to the newest message, even if the reader had scrolled up.
    panel.view->verticalScrollBar()->setValue(panel.view->verticalScrollBar()->maximum());
}

QString ChatWindow::messageHtml(const SimMessage& message)
{
    const QString time = QDateTime::fromMSecsSinceEpoch(message.at).toString("HH:mm:ss");
    const QString road =
        message.client == DeliveryCheck::kQqBot ? QStringLiteral(" · 经QQ机器人") : QString();
    QString html = QStringLiteral("<div><span style='color:#888'>%1%2</span><br>").arg(time, road);
    for (const std::string& picture : message.pictures) {
        const QString path = QString::fromStdString(picture);
        // A mobile-Taobao group gets the picture's address; the gateway fetches it, this window does not.
        if (picture.starts_with("http")) {
            html += QStringLiteral("[图片] %1<br>").arg(path.toHtmlEscaped());
            continue;
        }
        html += QStringLiteral("<img src='%1' width='%2'><br>")
                    .arg(QUrl::fromLocalFile(path).toString())
                    .arg(kPictureWidth);
    }
    // Escaping comes before the line breaks are put in; the other way round the <br> tags would
    // show as text.
    QString text = QString::fromStdString(message.text).toHtmlEscaped();
    // The pair goes first, so "a\r\nb" gives one break and no stray "\r".
    text.replace("\r\n", "<br>").replace("\n", "<br>");
    // A line of its own between messages, not <hr>: the blocks appended after a ruler keep its
    // format and show as rulers too, their text hidden.
    return html + text + "</div><p style='color:#bbb'>────────────────</p>";
}

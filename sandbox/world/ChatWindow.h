#pragma once

#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QTextBrowser;
class QLabel;
struct SimMessage;

// "模拟聊天": one panel per simulated group, showing what the group received, pictures
// included, as it arrives. Part of the sandbox, not of the program: it reads the record of sent
// messages (the simulated desktop's, the fake gateway's and the QQ bot's) on the UI thread.
class ChatWindow : public QWidget {
public:
    struct Group {
        // SimDesktop::kQq, DeliveryCheck::kQqBot, SimDesktop::kWeChat or DeliveryCheck::kMobileTaobao
        std::string client;
        std::string name;
    };
    // Every message delivered so far, in order of arrival per group.
    using Source = std::function<std::vector<SimMessage>()>;

    static constexpr int kPollMs = 300;

    ChatWindow(Source delivered, std::vector<Group> groups, QWidget* parent = nullptr);

    // Shows the messages that arrived since the last look.
    void refresh();

private:
    struct Panel {
        Group group;
        QLabel* title = nullptr;
        QTextBrowser* view = nullptr;
        std::size_t received = 0; // messages of this group shown
    };

    void append(Panel& panel, const SimMessage& message);
    static QString messageHtml(const SimMessage& message);

    Source m_delivered;
    std::vector<Panel> m_panels;
    QTimer m_poll;
};

#pragma once

#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

class QTextBrowser;
class QLabel;
class SimDesktop;
struct SimMessage;

// "模拟聊天": one panel per simulated group, showing what the group received, pictures
// included, as it arrives. Part of the sandbox, not of the program: it reads the simulated
// desktop's record of sent messages on the UI thread.
class ChatWindow : public QWidget {
public:
    struct Group {
        std::string client; // SimDesktop::kQq or SimDesktop::kWeChat
        std::string name;
    };

    static constexpr int kPollMs = 300;

    ChatWindow(const SimDesktop& desktop, std::vector<Group> groups, QWidget* parent = nullptr);

    // Shows the messages that arrived since the last look.
    void refresh();

private:
    struct Panel {
        Group group;
        QLabel* title = nullptr;
        QTextBrowser* view = nullptr;
        std::size_t seen = 0;     // messages of the desktop's record looked at
        std::size_t received = 0; // of them, this group's client's
    };

    void append(Panel& panel, const SimMessage& message);
    static QString messageHtml(const SimMessage& message);

    const SimDesktop& m_desktop;
    std::vector<Panel> m_panels;
    QTimer m_poll;
};

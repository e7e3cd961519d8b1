#pragma once

#include "app/UiChannel.h"

#include <QObject>

#include <memory>
#include <thread>

class GroupListPage;
class GroupLists;
class QAbstractButton;
class QPushButton;
class QqBotGroupAdder;
class QqGroupChannel;
class Runtime;
class WeChatGroupChannel;

// The controls of the group pages that drive the chat clients: "添加QQ群", "打开QQ群",
// "打开QQ群文件夹" and "添加微信群" (button and menu item). Without a desktop the channels do not
// exist and these controls stay disabled. While QQ groups go through the QQ bot (单选框_QQ机器人),
// "添加QQ群" takes the bot's groups instead of the open windows, desktop or not, and the two
// buttons that open QQ windows are off.
class GroupChannelButtons : public QObject {
    Q_OBJECT
public:
    static constexpr char kNoDesktop[] = "没有可用的桌面（需要X11或XWayland），无法操作QQ和微信的窗口";
    static constexpr char kWindowsOnly[] = "通过QQ机器人发送时不用打开QQ群窗口";

    GroupChannelButtons(QqGroupChannel* qq, WeChatGroupChannel* weChat, QqBotGroupAdder& botAdder,
                        GroupLists& lists, Runtime& runtime, GroupListPage& qqPage, GroupListPage& weChatPage,
                        QObject* parent = nullptr);
    // Stops a running "打开QQ群" and waits for it.
    ~GroupChannelButtons() override;

private:
    void connectQq(QqGroupChannel* qq, QqBotGroupAdder& botAdder, GroupLists& lists, GroupListPage& page);
    void connectWeChat(WeChatGroupChannel& weChat, GroupLists& lists, GroupListPage& page);
    static void disableWeChat(GroupListPage& weChatPage);
    void showQqButtons();
    void openShortcuts(QqGroupChannel& qq);

    Runtime& m_runtime;
    const bool m_desktop;
    QAbstractButton* m_botChoice = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_folderButton = nullptr;
    bool m_opening = false;
    std::shared_ptr<UiChannel> m_channel;
    std::jthread m_openRun; // "打开QQ群" waits between shortcuts, so it runs here
};

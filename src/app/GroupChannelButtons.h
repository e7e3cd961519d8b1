#pragma once

#include "app/UiChannel.h"

#include <QObject>

#include <memory>
#include <thread>

class GroupListPage;
class GroupLists;
class QPushButton;
class QqGroupChannel;
class Runtime;
class WeChatGroupChannel;

// The controls of the group pages that drive the chat clients: "添加QQ群", "打开QQ群",
// "打开QQ群文件夹" and "添加微信群" (button and menu item). Without a desktop the channels do not
// exist and these controls stay disabled.
class GroupChannelButtons : public QObject {
    Q_OBJECT
public:
    static constexpr char kNoDesktop[] = "没有可用的桌面（需要X11或XWayland），无法操作QQ和微信的窗口";

    GroupChannelButtons(QqGroupChannel* qq, WeChatGroupChannel* weChat, GroupLists& lists, Runtime& runtime,
                        GroupListPage& qqPage, GroupListPage& weChatPage, QObject* parent = nullptr);
    // Stops a running "打开QQ群" and waits for it.
    ~GroupChannelButtons() override;

private:
    void connectQq(QqGroupChannel& qq, GroupLists& lists, GroupListPage& page);
    void connectWeChat(WeChatGroupChannel& weChat, GroupLists& lists, GroupListPage& page);
    static void disableAll(GroupListPage& qqPage, GroupListPage& weChatPage);
    void openShortcuts(QqGroupChannel& qq);

    Runtime& m_runtime;
    QPushButton* m_openButton = nullptr;
    std::shared_ptr<UiChannel> m_channel;
    std::jthread m_openRun; // "打开QQ群" waits between shortcuts, so it runs here
};

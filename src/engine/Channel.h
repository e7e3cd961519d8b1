#pragma once

#include "channels/QqBotChannel.h"
#include "channels/QqGroupChannel.h"
#include "channels/SendOutcome.h"
#include "platform/Desktop.h"
#include "platform/Waiter.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The posting operations the send engine and the scheduled broadcast need from each channel
// (QqGroupChannel, WeChatGroupChannel and the mobile-Taobao channel, through the adapters). The
// engine finds the windows itself and decides what goes where.
namespace Channel {

class Qq {
public:
    virtual ~Qq() = default;
    // The message (image markup lines and text) on the clipboard, kept for pasteAndSend.
    virtual void putOnClipboard(const std::string& message) = 0;
    // A text pasted as it stands (a plan's message).
    virtual void putTextOnClipboard(const std::string& text) = 0;
    // Pastes what was put on the clipboard into the chat window's input box and sends it.
    virtual SendOutcome pasteAndSend(WindowId window, Waiter& waiter) = 0;
    // The group shortcuts of the QQ group folder, in the order the file system lists them.
    virtual std::vector<std::string> groupShortcuts() = 0;
    // Opens each shortcut in turn and hands every listed group whose window is then open to
    // send, closing that window afterwards (QqGroupChannel::openSendClose). False when send
    // ended the pass or the run was stopped.
    virtual bool openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                               const QqGroupChannel::OpenedGroupSender& send) = 0;
    // The QQ client's merged chat window is open.
    virtual bool hasMergedWindow() = 0;
};

// QQ groups through the QQ bot instead of the client's windows (QqBotChannel).
class QqBot {
public:
    // Logged where QQ groups were to go through a bot that is not configured.
    static constexpr std::string_view kNotConfigured =
        "QQ机器人没有设置（config/services.ini [qqbot] "
        "api_url），QQ群没有发送（要粘贴到QQ窗口，请在【群发】里选择窗口粘贴）";

    virtual ~QqBot() = default;
    // The groups of the bot's account; nullopt (logged) when the bot did not give them.
    virtual std::optional<std::vector<QqBotChannel::Group>> groupList(Waiter& waiter) = 0;
    // Posts the message (image markup and text) into the group with that number.
    virtual SendOutcome send(const std::string& groupId, const std::string& groupName,
                             const std::string& message, Waiter& waiter) = 0;
    // What keeps posting to these groups from starting, as the start check's message; nullopt
    // when the bot is ready. Each call to the bot waits at most timeoutSeconds.
    virtual std::optional<std::string> startProblem(const std::vector<GroupEntry>& groups, int timeoutSeconds,
                                                    std::stop_token stop) = 0;
    // The bot's account (its QQ number) as it last said; empty when it has not said yet.
    virtual std::string account() const { return {}; }
};

class WeChat {
public:
    virtual ~WeChat() = default;
    // Posts one message into one group: through the main window (which searches the group) or
    // straight into the group's own chat window.
    virtual SendOutcome send(WindowId window, const std::string& message, const std::string& group,
                             Waiter& waiter) = 0;
};

class MobileTaobao {
public:
    static constexpr const char* kSuccess = "成功";
    static constexpr const char* kSessionLost = "登录失效"; // refused for the account's session
    static constexpr const char* kNoAnswer = "无应答";      // nothing came back
    static constexpr const char* kRestricted = "账号受限";  // held back: kRestricted + "：" + why
    // Any other answer: the gateway refused what was sent.

    virtual ~MobileTaobao() = default;
    // Whether a sending account is logged in (标签_手淘 does not read "发单淘宝号：未登录").
    virtual bool loggedIn() const = 0;
    // A send was refused for the session, and no new login came since.
    virtual bool sessionLost() const = 0;
    // Each returns kSuccess, kSessionLost, kNoAnswer, kRestricted and why, or another text.
    virtual std::string sendImage(const std::string& groupId, const std::string& pictureUrl,
                                  const std::string& width, const std::string& height, Waiter& waiter) = 0;
    virtual std::string sendText(const std::string& groupId, const std::string& text, Waiter& waiter) = 0;
};

} // namespace Channel

struct Channels {
    Channel::Qq& qq;
    Channel::WeChat& wechat;
    Channel::MobileTaobao& mobileTaobao;
    // Set when the user posts into QQ groups through the bot: the engine then sends each QQ group
    // its message through it and looks for no QQ windows.
    Channel::QqBot* qqBot = nullptr;
};

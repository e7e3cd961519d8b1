#pragma once

#include "channels/GroupLists.h"
#include "engine/Channel.h"
#include "engine/WindowClasses.h"
#include "platform/Desktop.h"
#include "settings/Settings.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// What must hold before posting can start: by the start button, and before the plan runner is
// switched on. Each check answers the message of the first check that fails, nullopt when all pass.
class StartChecks {
public:
    // How long each call of the bot's check may take; the user can stop it meanwhile.
    static constexpr int kBotTimeoutSeconds = 5;
    static constexpr std::string_view kNoBot =
        "QQ机器人没有设置：请在config/services.ini的[qqbot]里填写api_url（QQ机器人HTTP服务的地址，例如 "
        "http://127.0.0.1:3000），或在【群发】里选择窗口粘贴！";

    // qqBot: the QQ bot when one is configured.
    StartChecks(const Desktop& desktop, const WindowClasses& classes, const GroupLists& groups,
                Channel::Qq& qq, const Channel::MobileTaobao& mobileTaobao, Channel::QqBot* qqBot = nullptr);

    // The checks that need no network, on the thread of the click.
    std::optional<std::string> forEngine(const Settings& s) const;
    // The plans of a program without a desktop (a service): the channels that need windows are
    // off in s already, so the plans go to the QQ bot and the mobile-Taobao groups; refused when
    // neither of those is on.
    std::optional<std::string> forPlansWithoutDesktop(const Settings& s) const;
    static constexpr const char* kNoPlanChannelWithoutDesktop =
        "没有桌面时定时计划只能发往QQ机器人和手淘群，这两个都没有开启";
    std::optional<std::string> forPlans(const Settings& s) const;
    // Posting goes through a configured QQ bot, which is to be asked (botProblem) once the
    // checks above passed.
    bool asksTheBot(const Settings& s) const;
    // Whether the bot answers, takes the token, has its account logged in and is in every
    // listed QQ group: network calls, so never on the UI thread. nullopt when ready (or when
    // the bot is not asked at all).
    std::optional<std::string> botProblem(const Settings& s, std::stop_token stop) const;

private:
    // The texts in which the two callers' messages differ.
    struct Wording {
        const char* chatWindowsMissing;
        const char* qqMerged;
    };

    std::optional<std::string> account(const Settings& s) const;
    // The desktop's windows when a channel that needs them is on; none otherwise.
    std::vector<WindowInfo> listWindows(const Settings& s) const;
    std::optional<std::string> wechat(const Settings& s, const Wording& wording,
                                      const std::vector<WindowInfo>& windows) const;
    std::optional<std::string> qq(const Settings& s, const Wording& wording,
                                  const std::vector<WindowInfo>& windows) const;
    std::optional<std::string> mobileTaobao(const Settings& s) const;
    // What keeps the channel's input from the clients (no XTest, an X error), as a message.
    std::optional<std::string> inputProblem(InputMode mode) const;
    bool listEmpty(GroupKind kind) const;

    const Desktop& m_desktop;
    const WindowClasses& m_classes;
    const GroupLists& m_groups;
    Channel::Qq& m_qq;
    const Channel::MobileTaobao& m_mobileTaobao;
    Channel::QqBot* m_qqBot;
};

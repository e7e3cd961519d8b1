#include "engine/StartChecks.h"

#include "channels/QqGroupChannel.h"
#include "text/TextUtil.h"

namespace {

constexpr std::size_t kShortestDomain = 5;

// A default promotion position that was never chosen: empty, or the combo box's prompt.
bool pidUnset(const std::string& pid)
{
    return pid.empty() || pid.find("选择") != std::string::npos;
}

bool domainUnusable(const std::string& domain)
{
    return TextUtil::splitChars(domain).size() < kShortestDomain || domain.find('.') == std::string::npos;
}

} // namespace

StartChecks::StartChecks(const Desktop& desktop, const WindowClasses& classes, const GroupLists& groups,
                         Channel::Qq& qq, const Channel::MobileTaobao& mobileTaobao, Channel::QqBot* qqBot)
    : m_desktop(desktop), m_classes(classes), m_groups(groups), m_qq(qq), m_mobileTaobao(mobileTaobao),
      m_qqBot(qqBot)
{
}

std::optional<std::string> StartChecks::forEngine(const Settings& s) const
{
    if (s.选择框_微信一个商品几个群 && (s.选择框_QQ || s.选择框_手淘))
        return "由于开启了 微信新发送模式！\r\n不支持QQ和手淘群发送商品！\r\n请到【群发】关闭QQ和手淘群！";
    if (Settings::toNumber(s.编辑框_发完后等待2) < Settings::toNumber(s.编辑框_发完后等待1))
        return "【发完间隔】参数二必须要大于或等于参数一！";
    if (Settings::toNumber(s.编辑框_群之间等待2) < Settings::toNumber(s.编辑框_群之间等待1))
        return "【群间隔】参数二必须要大于或等于参数一！";
    if (s.单选框_微信短连接_自定义 && s.选择框_微信 && domainUnusable(s.编辑框_自定义域名))
        return "由于微信开启了自定义短网址，请设置自定义域名！";
    const Wording wording{"【微信发送商品不占鼠标】已经开启！\r\n请把要发送的微信群全部拉出来！",
                          "请取消所有QQ合并窗口！！"};
    if (auto message = account(s))
        return message;
    // Listed once for every window check: a listing costs X round trips for every window.
    const std::vector<WindowInfo> windows = listWindows(s);
    if (auto message = wechat(s, wording, windows))
        return message;
    if (auto message = qq(s, wording, windows))
        return message;
    if (auto message = mobileTaobao(s))
        return message;
    if (!s.选择框_QQ && !s.选择框_微信 && !s.选择框_手淘)
        return "请选择发送【QQ群】或【微信群】或【手淘群】【群发-里面进行选择】！";
    return std::nullopt;
}

std::optional<std::string> StartChecks::forPlans(const Settings& s) const
{
    const Wording wording{"【微信发送商品不占鼠标】已经开启！\r\n请把要发送的微信群拉出来！",
                          "请取消所有QQ合并窗口！"};
    if (auto message = account(s))
        return message;
    const std::vector<WindowInfo> windows = listWindows(s);
    if (auto message = wechat(s, wording, windows))
        return message;
    if (auto message = qq(s, wording, windows))
        return message;
    if (!s.选择框_QQ && !s.选择框_微信)
        return "请选择发送QQ或者QQ群【群发-里面进行选择】！";
    if (s.超级列表框_定时.empty())
        return "对不起，没有定时任务【设置-定时计划】";
    return std::nullopt;
}

std::optional<std::string> StartChecks::account(const Settings& s) const
{
    if (s.编辑框_联盟账号.empty() || s.编辑框_联盟密码.empty())
        return "请登录联盟！";
    if (s.编辑框_ccess_token.empty())
        return "请进行API授权【联盟-API授权登录】";
    return std::nullopt;
}

std::vector<WindowInfo> StartChecks::listWindows(const Settings& s) const
{
    const bool qqWindows = s.选择框_QQ && !s.单选框_QQ机器人;
    if (!s.选择框_微信 && !qqWindows)
        return {};
    return m_desktop.windows();
}

std::optional<std::string> StartChecks::wechat(const Settings& s, const Wording& wording,
                                               const std::vector<WindowInfo>& windows) const
{
    if (!s.选择框_微信)
        return std::nullopt;
    if (pidUnset(s.组合框_pid微信群))
        return "请设置微信PID！";
    // Only searching for the groups goes through the main window; background posting goes
    // straight into each group's own chat window.
    if (!s.选择框_后台微信 && !m_classes.wechatMainWindow(windows))
        return "对不起，没有找到微信主窗口，请登录微信并打开主窗口！";
    if (listEmpty(GroupKind::WeChat))
        return "请添加要发送的微信群！";
    if (s.选择框_后台微信) {
        for (const GroupEntry& group : m_groups.list(GroupKind::WeChat).rows()) {
            if (!m_classes.wechatChatWindow(windows, group.name, m_classes.wechatInput))
                return wording.chatWindowsMissing;
        }
    }
    // Searching groups in the main window always takes the real mouse and keyboard.
    const bool foreground = !s.选择框_后台微信 || m_classes.wechatInput == InputMode::Foreground;
    return inputProblem(foreground ? InputMode::Foreground : InputMode::Background);
}

std::optional<std::string> StartChecks::qq(const Settings& s, const Wording& wording,
                                           const std::vector<WindowInfo>& windows) const
{
    if (!s.选择框_QQ)
        return std::nullopt;
    if (pidUnset(s.组合框_pidQQ群))
        return "请设置QQ群PID！";
    if (listEmpty(GroupKind::Qq))
        return "请添加要发送的QQ群！";
    // Through the bot no window is needed; the bot itself is asked later.
    if (s.单选框_QQ机器人)
        return m_qqBot ? std::nullopt : std::optional<std::string>(kNoBot);
    if (s.选择框_打开发送关闭) {
        if (m_qq.groupShortcuts().empty())
            return "【打开-发送-关闭】功能已经开启！\r\n请把QQ群快捷方式放到指定文件夹！";
    } else {
        for (const GroupEntry& group : m_groups.list(GroupKind::Qq).rows()) {
            if (!QqGroupChannel::findGroupWindow(windows, group.name, m_classes.qq, m_classes.qqInput))
                return "请把要发送的QQ群打开！";
        }
    }
    if (m_qq.hasMergedWindow())
        return wording.qqMerged;
    return inputProblem(m_classes.qqInput);
}

bool StartChecks::asksTheBot(const Settings& s) const
{
    return s.选择框_QQ && s.单选框_QQ机器人 && m_qqBot;
}

std::optional<std::string> StartChecks::botProblem(const Settings& s, std::stop_token stop) const
{
    if (!asksTheBot(s))
        return std::nullopt;
    return m_qqBot->startProblem(m_groups.list(GroupKind::Qq).rows(), kBotTimeoutSeconds, std::move(stop));
}

std::optional<std::string> StartChecks::inputProblem(InputMode mode) const
{
    if (const std::optional<std::string> problem = m_desktop.inputProblem(mode))
        return "桌面输入不可用：" + *problem + "！";
    return std::nullopt;
}

std::optional<std::string> StartChecks::mobileTaobao(const Settings& s) const
{
    if (!s.选择框_手淘)
        return std::nullopt;
    if (!m_mobileTaobao.loggedIn())
        return "请登录手淘群发单号！";
    if (listEmpty(GroupKind::MobileTaobao))
        return "请获取要发送的手淘群！";
    if (pidUnset(s.组合框_pid手淘群))
        return "请设置手淘群PID！";
    return std::nullopt;
}

bool StartChecks::listEmpty(GroupKind kind) const
{
    return m_groups.list(kind).size() == 0;
}

std::optional<std::string> StartChecks::forPlansWithoutDesktop(const Settings& s) const
{
    const Wording wording{"", ""};
    if (auto message = account(s))
        return message;
    if (auto message = qq(s, wording, {}))
        return message;
    if (!s.选择框_QQ && !s.选择框_手淘)
        return kNoPlanChannelWithoutDesktop;
    if (s.超级列表框_定时.empty())
        return "对不起，没有定时任务【设置-定时计划】";
    return std::nullopt;
}

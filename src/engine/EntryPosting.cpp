#include "engine/EntryPosting.h"

#include "channels/QqGroupChannel.h"
#include "compose/MessageComposer.h"
#include "engine/PostingProgress.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Nothing but white space: the channel has nothing to send.
bool blank(std::string_view text)
{
    // Only these four ASCII characters count as white space; a full-width space is content here.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string progress(int i, int n)
{
    return std::to_string(i) + "/" + std::to_string(n);
}

std::string sendingLine(int i, int n, GroupKind channel, const std::string& group)
{
    return "正在进行第 " + progress(i, n) + " 个" + std::string(GroupKinds::info(channel).label) +
           "发送，群名：" + group;
}

// With "图片", true, 2, 5 and "群A" this gives "图片发送成功 - 第 2/5 个手淘群，群名：群A".
std::string mobileOutcome(const char* what, bool ok, int i, int n, const std::string& group)
{
    return std::string(what) + (ok ? "发送成功 - 第 " : "发送失败 - 第 ") + progress(i, n) +
           " 个手淘群，群名：" + group;
}

// Signed, so that it compares directly with the int group numbers and the batch cursor.
int count(const std::vector<GroupEntry>& groups)
{
    return static_cast<int>(groups.size());
}

} // namespace

// Settings and waiter are kept by reference and must outlive the object.
EntryPosting::EntryPosting(const Services& services, const Settings& settings, Waiter& waiter, EntryId entry,
                           std::size_t position)
    : m_services(services), m_settings(settings), m_waiter(waiter), m_entry(entry), m_position(position)
{
}

EntryPosting::Ending EntryPosting::normalMode()
{
    const bool perGroup = m_settings.选择框_分群PID;
    const bool qq = m_settings.选择框_QQ && channelOpen(GroupKind::Qq);
    if (qq && m_settings.单选框_QQ机器人)
        qqThroughBot(perGroup);
    else if (qq)
        perGroup ? qqPerGroup() : qqShared();
    if (!stopped() && m_settings.选择框_微信 && laterChannelsGo() && channelOpen(GroupKind::WeChat))
        perGroup ? wechatPerGroup() : wechatShared();
    if (!stopped() && m_settings.选择框_手淘 && laterChannelsGo() && channelOpen(GroupKind::MobileTaobao)) {
        // Every call would be refused until the account logs in again.
        if (m_services.channels.mobileTaobao.sessionLost())
            missing("手淘群" + std::string(kSessionLostReason));
        else
            perGroup ? mobilePerGroup() : mobileShared();
    }
    if (stopped())
        return Ending::Stopped;
    if (missedEveryGroup())
        return Ending::Unreached;
    if (refusedEverywhere())
        return Ending::Refused;
    if (heldEverywhere())
        return Ending::Held;
    return m_lastReady ? Ending::Posted : Ending::Failed;
}

EntryPosting::Ending EntryPosting::batchMode(int& cursor)
{
    const std::vector<GroupEntry> wechatGroups = groups(GroupKind::WeChat);
    const int total = count(wechatGroups);
    if (!channelOpen(GroupKind::WeChat))
        return Ending::Unreached;
    // Fewer than one group per entry would use up the pool without posting anything.
    const int perEntry = std::max(1, Settings::toNumber(m_settings.编辑框_微信一个商品几个群数));
    if (cursor < 0 || cursor >= total)
        cursor = 0; // the list has shrunk since the last entry
    const std::string& defaultPid = m_settings.组合框_pid微信群;

    if (m_settings.选择框_分群PID) {
        const std::optional<WindowId> main = weChatMainWindow();
        for (int k = 0; main && k < perEntry && cursor < total; ++k) {
            const GroupEntry& group = wechatGroups[static_cast<std::size_t>(cursor)];
            const std::string& pid = group.pid.empty() ? defaultPid : group.pid;
            const PreparedEntry prepared = prepare(GroupKind::WeChat, pid);
            if (!prepared.ready || stopped())
                break; // this group gets the next entry
            ++cursor;
            const std::string message = MessageComposer::postedMessage(
                prepared.pictureMarkup, wechatText(prepared), suffix(prepared, group.tail));
            if (!postWeChat(*main, group, cursor, total, pid, prepared, message))
                break;
        }
    } else {
        const PreparedEntry prepared = prepare(GroupKind::WeChat, defaultPid);
        const std::optional<WindowId> main =
            prepared.ready && !stopped() ? weChatMainWindow() : std::optional<WindowId>();
        const std::string message =
            main ? MessageComposer::postedMessage(prepared.pictureMarkup, wechatText(prepared),
                                                  suffix(prepared, {}))
                 : std::string();
        for (int k = 0; main && k < perEntry && cursor < total; ++k) {
            const GroupEntry& group = wechatGroups[static_cast<std::size_t>(cursor)];
            ++cursor;
            if (!postWeChat(*main, group, cursor, total, defaultPid, prepared, message))
                break;
        }
    }
    if (stopped())
        return Ending::Stopped;
    if (missedEveryGroup()) {
        if (cursor >= total)
            cursor = 0;
        return Ending::Unreached;
    }
    if (cursor < total)
        return m_lastReady ? Ending::PostedMidPass : Ending::Failed;
    cursor = 0;
    if (!m_lastReady)
        return Ending::Failed;
    m_services.log.add("微信群发送完成！");
    return Ending::Posted;
}

void EntryPosting::qqShared()
{
    const std::string& pid = m_settings.组合框_pidQQ群;
    const PreparedEntry prepared = prepare(GroupKind::Qq, pid);
    if (!prepared.ready || stopped() || blank(prepared.text))
        return;
    m_services.channels.qq.putOnClipboard(
        MessageComposer::postedMessage(prepared.pictureMarkup, qqText(prepared), suffix(prepared, {})));
    const bool finished = forEachQqTarget([&](int i, int n, WindowId window, const GroupEntry& group) {
        return postQq(window, group, i, n, pid, prepared);
    });
    if (finished && !halted(GroupKind::Qq))
        m_services.log.add("QQ群发送完成！");
}

void EntryPosting::qqPerGroup()
{
    forEachQqTarget([&](int i, int n, WindowId window, const GroupEntry& group) {
        const std::string& pid = group.pid.empty() ? m_settings.组合框_pidQQ群 : group.pid;
        const PreparedEntry prepared = prepare(GroupKind::Qq, pid);
        if (!prepared.ready) {
            m_stopMark = true;
            return false;
        }
        if (stopped())
            return false;
        // Nothing to post: pasting now would send whatever the clipboard held before.
        if (blank(prepared.text))
            return true;
        if (!mayPost(GroupKind::Qq, group, prepared))
            return !halted(GroupKind::Qq);
        m_services.channels.qq.putOnClipboard(MessageComposer::postedMessage(
            prepared.pictureMarkup, qqText(prepared), suffix(prepared, group.tail)));
        return postQq(window, group, i, n, pid, prepared);
    });
    if (!stopped() && m_lastReady && !halted(GroupKind::Qq))
        m_services.log.add("QQ群发送完成！");
}

void EntryPosting::qqThroughBot(bool perGroup)
{
    const std::vector<GroupEntry> qqGroups = groups(GroupKind::Qq);
    if (qqGroups.empty())
        return;
    // The user chose the bot: pasting into windows instead would post where they did not ask.
    if (!m_services.channels.qqBot) {
        m_services.log.add(std::string(Channel::QqBot::kNotConfigured));
        missing("QQ机器人没有设置");
        return;
    }
    Channel::QqBot& bot = *m_services.channels.qqBot;
    const std::string& defaultPid = m_settings.组合框_pidQQ群;
    PreparedEntry shared;
    std::string sharedMessage;
    if (!perGroup) {
        shared = prepare(GroupKind::Qq, defaultPid);
        if (!shared.ready || stopped() || blank(shared.text))
            return;
        sharedMessage =
            MessageComposer::postedMessage(shared.pictureMarkup, qqText(shared), suffix(shared, {}));
    }
    // The list keeps group names; the bot posts by number.
    const std::optional<std::vector<QqBotChannel::Group>> known = bot.groupList(m_waiter);
    if (stopped())
        return;
    if (!known) {
        missing("QQ机器人没有给出QQ群列表");
        return;
    }
    const int n = count(qqGroups);
    for (int i = 1; i <= n; ++i) {
        const GroupEntry& group = qqGroups[static_cast<std::size_t>(i - 1)];
        std::string why;
        const std::optional<std::string> number = QqBotChannel::targetOf(group, *known, &why);
        if (!number) {
            m_services.log.add(why);
            missing("QQ群【" + group.name + "】不在机器人的群里");
            continue;
        }
        std::string pid = defaultPid;
        PreparedEntry prepared = shared;
        std::string message = sharedMessage;
        if (perGroup) {
            pid = group.pid.empty() ? defaultPid : group.pid;
            prepared = prepare(GroupKind::Qq, pid);
            if (!prepared.ready) {
                m_stopMark = true;
                return;
            }
            if (stopped())
                return;
            if (blank(prepared.text))
                continue;
            message = MessageComposer::postedMessage(prepared.pictureMarkup, qqText(prepared),
                                                     suffix(prepared, group.tail));
        }
        if (!mayPost(GroupKind::Qq, group, prepared)) {
            if (halted(GroupKind::Qq))
                return;
            continue;
        }
        beginGroup(GroupKind::Qq, group, i, n);
        const SendOutcome outcome = bot.send(*number, group.name, message, m_waiter);
        if (!settle(outcome, GroupKind::Qq, pid, group.name, prepared) || !pauseUnlessLast(i, n))
            return;
    }
    if (!stopped() && m_lastReady && !halted(GroupKind::Qq))
        m_services.log.add("QQ群发送完成！");
}

void EntryPosting::wechatShared()
{
    const std::string& pid = m_settings.组合框_pid微信群;
    const PreparedEntry prepared = prepare(GroupKind::WeChat, pid);
    if (!prepared.ready || stopped())
        return;
    const std::string tailless = suffix(prepared, {});
    const std::optional<WindowId> main = weChatMainWindow();
    if (!main)
        return;
    const std::string message =
        MessageComposer::postedMessage(prepared.pictureMarkup, wechatText(prepared), tailless);
    const std::vector<GroupEntry> wechatGroups = groups(GroupKind::WeChat);
    for (int i = 1; i <= count(wechatGroups); ++i) {
        if (!postWeChat(*main, wechatGroups[static_cast<std::size_t>(i - 1)], i, count(wechatGroups), pid,
                        prepared, message))
            return;
    }
    if (!halted(GroupKind::WeChat))
        m_services.log.add("微信群发送完成！");
}

void EntryPosting::wechatPerGroup()
{
    const std::optional<WindowId> main = weChatMainWindow();
    if (!main)
        return;
    const std::vector<GroupEntry> wechatGroups = groups(GroupKind::WeChat);
    for (int i = 1; i <= count(wechatGroups); ++i) {
        const GroupEntry& group = wechatGroups[static_cast<std::size_t>(i - 1)];
        const std::string& pid = group.pid.empty() ? m_settings.组合框_pid微信群 : group.pid;
        const PreparedEntry prepared = prepare(GroupKind::WeChat, pid);
        if (!prepared.ready) {
            m_stopMark = true;
            break;
        }
        const std::string message = MessageComposer::postedMessage(
            prepared.pictureMarkup, wechatText(prepared), suffix(prepared, group.tail));
        if (stopped() || !postWeChat(*main, group, i, count(wechatGroups), pid, prepared, message))
            return;
    }
    if (m_lastReady && !halted(GroupKind::WeChat))
        m_services.log.add("微信群发送完成！");
}

void EntryPosting::mobileShared()
{
    const PreparedEntry prepared = prepare(GroupKind::MobileTaobao, m_settings.组合框_pid手淘群);
    if (!prepared.ready || stopped())
        return;
    const std::string text = prepared.text + suffix(prepared, {});
    const std::vector<GroupEntry> mobileGroups = groups(GroupKind::MobileTaobao);
    for (int i = 1; i <= count(mobileGroups); ++i) {
        if (!postMobile(mobileGroups[static_cast<std::size_t>(i - 1)], i, count(mobileGroups), prepared,
                        text))
            return;
    }
    if (!halted(GroupKind::MobileTaobao))
        m_services.log.add("手淘群发送完成！");
}

void EntryPosting::mobilePerGroup()
{
    const std::vector<GroupEntry> mobileGroups = groups(GroupKind::MobileTaobao);
    for (int i = 1; i <= count(mobileGroups); ++i) {
        const GroupEntry& group = mobileGroups[static_cast<std::size_t>(i - 1)];
        const PreparedEntry prepared =
            prepare(GroupKind::MobileTaobao, group.pid.empty() ? m_settings.组合框_pid手淘群 : group.pid);
        if (!prepared.ready) {
            m_stopMark = true;
            break;
        }
        if (stopped() || !postMobile(group, i, count(mobileGroups), prepared,
                                     prepared.text + suffix(prepared, group.tail)))
            return;
    }
    if (m_lastReady && !halted(GroupKind::MobileTaobao))
        m_services.log.add("手淘群发送完成！");
}

// Two gates: m_stopMark covers failures in per-group mode, the status list covers the latest
// preparation in either mode. Before any preparation the status is kNotPrepared, which is not in
// the list, so a QQ pass that found no windows does not hold back WeChat.
bool EntryPosting::laterChannelsGo() const
{
    return !m_stopMark && !PreparedEntry::stopsLaterChannels(m_status);
}

bool EntryPosting::channelOpen(GroupKind channel)
{
    if (m_services.health == nullptr || !m_services.health->channelPaused(channel))
        return true;
    halt(channel);
    return false;
}

bool EntryPosting::mayPost(GroupKind channel, const GroupEntry& group, const PreparedEntry& prepared)
{
    if (halted(channel))
        return false;
    if (m_only && std::find(m_only->begin(), m_only->end(), group.name) == m_only->end())
        return false;
    if (m_services.health == nullptr)
        return true;
    if (!channelOpen(channel))
        return false;
    const std::optional<std::string> why =
        m_services.health->holdFor(channel, group.name, prepared.product.itemId);
    if (why)
        m_held.push_back(std::string(GroupKinds::info(channel).label) + "【" + group.name + "】" + *why);
    return !why;
}

bool EntryPosting::recordOutcome(GroupKind channel, const std::string& group, const PreparedEntry& prepared,
                                 const SendOutcome& outcome)
{
    if (m_services.health == nullptr || outcome.isStopped())
        return true;
    if (outcome.isDelivered()) {
        m_services.health->delivered(channel, group, prepared.product.itemId);
        m_deliveredTo[static_cast<std::size_t>(channel)].push_back(group);
        return true;
    }
    if (m_services.health->failed(channel, group, outcome.signal, outcome.reason) !=
        SendHealth::Effect::ChannelPaused)
        return true;
    halt(channel);
    return false;
}

void EntryPosting::halt(GroupKind channel)
{
    if (std::exchange(m_halted[static_cast<std::size_t>(channel)], true))
        return;
    // The rest of its groups wait: with nothing delivered anywhere, the entry waits with them.
    missing(std::string(GroupKinds::info(channel).label) + "暂停发送");
}

std::vector<std::string> EntryPosting::owedGroups(GroupKind channel) const
{
    std::vector<std::string> owed;
    if (!halted(channel))
        return owed;
    const std::vector<std::string>& delivered = m_deliveredTo[static_cast<std::size_t>(channel)];
    for (const GroupEntry& group : groups(channel)) {
        const bool wanted = !m_only || std::find(m_only->begin(), m_only->end(), group.name) != m_only->end();
        if (wanted && std::find(delivered.begin(), delivered.end(), group.name) == delivered.end() &&
            std::find(owed.begin(), owed.end(), group.name) == owed.end())
            owed.push_back(group.name);
    }
    return owed;
}

bool EntryPosting::heldEverywhere() const
{
    return !m_reached && m_unreached.empty() && m_refused.empty() && !m_held.empty() && m_lastReady;
}

// A single reached group in any channel makes this false. The last term accepts two cases: the
// latest preparation was ready, or a missing window prevented every preparation.
bool EntryPosting::missedEveryGroup() const
{
    return !m_reached && !m_unreached.empty() && (m_lastReady || !m_prepared);
}

bool EntryPosting::refusedEverywhere() const
{
    return !m_reached && m_unreached.empty() && !m_refused.empty() && m_lastReady;
}

void EntryPosting::missing(std::string what)
{
    m_unreached.push_back(std::move(what));
}

bool EntryPosting::forEachQqTarget(const QqVisit& visit)
{
    const std::vector<GroupEntry> qqGroups = groups(GroupKind::Qq);
    const auto windowMissing = [&](const GroupEntry& group) {
        missing("未找到QQ群窗口【" + group.name + "】");
    };
    if (!m_settings.选择框_打开发送关闭) {
        for (int i = 1; i <= count(qqGroups); ++i) {
            const GroupEntry& group = qqGroups[static_cast<std::size_t>(i - 1)];
            const WindowId window = stopped() ? 0 : findWindow(group.name, m_services.classes.qq);
            if (stopped() || (window != 0 && !visit(i, count(qqGroups), window, group)))
                return false;
            if (window == 0)
                windowMissing(group);
        }
        return true;
    }
    std::vector<std::string> names;
    for (const GroupEntry& group : qqGroups)
        names.push_back(group.name);
    std::vector<bool> opened(qqGroups.size(), false);
    const bool finished =
        m_services.channels.qq.openSendClose(names, m_waiter, [&](const QqOpenedGroup& group) {
            // A window still closing from an earlier shortcut is listed again: it got the entry.
            if (opened[group.group])
                return true;
            opened[group.group] = true;
            return visit(static_cast<int>(group.shortcut), static_cast<int>(group.shortcutCount),
                         group.window, qqGroups[group.group]);
        });
    for (std::size_t g = 0; finished && g < qqGroups.size(); ++g) {
        if (!opened[g])
            windowMissing(qqGroups[g]);
    }
    return finished;
}

// The single way to the preparer, so that the three members below describe the latest preparation
// whichever channel asked for it. Each call overwrites the status and readiness of the one before.
PreparedEntry EntryPosting::prepare(GroupKind channel, const std::string& pid)
{
    PreparedEntry prepared = m_services.preparer.prepare(
        {.entry = m_entry, .position = m_position, .pid = pid, .channel = channel}, m_waiter);
    m_prepared = true;
    m_lastReady = prepared.ready;
    m_status = prepared.status;
    return prepared;
}

std::string EntryPosting::qqText(const PreparedEntry& prepared) const
{
    return m_settings.选择框_Q群不发淘口令 ? m_services.filters.stripTokenLines(prepared.text)
                                           : prepared.text;
}

std::string EntryPosting::wechatText(const PreparedEntry& prepared) const
{
    return m_settings.选择框_微信不发链接 ? m_services.filters.stripLinkLines(prepared.text) : prepared.text;
}

std::string EntryPosting::suffix(const PreparedEntry& prepared, const std::string& tail) const
{
    return m_services.filters.messageSuffix(m_settings.编辑框_底部文字, tail, prepared.activitySuffix);
}

WindowId EntryPosting::findWindow(const std::string& name, const std::string& windowClass) const
{
    // Only a window the QQ input mode can reach: one on another workspace takes the foreground mode.
    return QqGroupChannel::findGroupWindow(m_services.desktop.windows(), name, windowClass,
                                           m_services.classes.qqInput)
        .value_or(0);
}

std::vector<GroupEntry> EntryPosting::groups(GroupKind kind) const
{
    std::vector<GroupEntry> rows = m_services.groups.list(kind).rows();
    if (!m_skip.empty()) {
        std::erase_if(rows, [&](const GroupEntry& group) {
            return m_skip.contains(PostingProgress::groupKey(kind, group));
        });
    }
    return rows;
}

void EntryPosting::skipServed(std::set<std::string> groups)
{
    m_skip = std::move(groups);
}

void EntryPosting::beginGroup(GroupKind kind, const GroupEntry& group, int i, int n)
{
    m_current = PostingProgress::groupKey(kind, group);
    m_services.log.add(sendingLine(i, n, kind, group.name));
}

bool EntryPosting::postQq(WindowId window, const GroupEntry& group, int i, int n, const std::string& pid,
                          const PreparedEntry& prepared)
{
    // qqPerGroup asked before it put the group's message on the clipboard.
    if (!m_settings.选择框_分群PID && !mayPost(GroupKind::Qq, group, prepared))
        return !halted(GroupKind::Qq) && !stopped();
    beginGroup(GroupKind::Qq, group, i, n);
    const SendOutcome outcome = m_services.channels.qq.pasteAndSend(window, m_waiter);
    return settle(outcome, GroupKind::Qq, pid, group.name, prepared) && pauseUnlessLast(i, n);
}

std::optional<WindowId> EntryPosting::weChatMainWindow()
{
    // Background posting goes into each group's own chat window.
    if (m_settings.选择框_后台微信)
        return WindowId{0};
    const std::optional<WindowId> main = m_services.classes.wechatMainWindow(m_services.desktop.windows());
    if (!main)
        missing("未找到微信主窗口");
    return main;
}

bool EntryPosting::postWeChat(WindowId mainWindow, const GroupEntry& group, int i, int n,
                              const std::string& pid, const PreparedEntry& prepared,
                              const std::string& message)
{
    if (!mayPost(GroupKind::WeChat, group, prepared))
        return !halted(GroupKind::WeChat) && !stopped();
    WindowId target = mainWindow;
    if (m_settings.选择框_后台微信) {
        target =
            m_services.classes
                .wechatChatWindow(m_services.desktop.windows(), group.name, m_services.classes.wechatInput)
                .value_or(0);
        if (target == 0) {
            missing("未找到微信群窗口【" + group.name + "】");
            return !stopped();
        }
    }
    beginGroup(GroupKind::WeChat, group, i, n);
    const SendOutcome outcome = m_services.channels.wechat.send(target, message, group.name, m_waiter);
    return settle(outcome, GroupKind::WeChat, pid, group.name, prepared) && pauseUnlessLast(i, n);
}

bool EntryPosting::settle(const SendOutcome& outcome, GroupKind channel, const std::string& pid,
                          const std::string& group, const PreparedEntry& prepared)
{
    switch (outcome.kind) {
    case SendOutcome::Kind::Delivered:
        delivered(prepared);
        report(channel, pid, group, prepared);
        break;
    case SendOutcome::Kind::Skipped:
        // A refusal is the peer's word on this message, as the mobile gateway's is.
        if (outcome.refused)
            m_refused.push_back(std::string(GroupKinds::info(channel).label) + "【" + group + "】拒收");
        else
            missing(std::string(GroupKinds::info(channel).label) + "【" + group + "】" + outcome.reason);
        break;
    case SendOutcome::Kind::Stopped:
        if (outcome.touched)
            mayHaveReached(prepared);
        return false;
    }
    return recordOutcome(channel, group, prepared, outcome) && !stopped();
}

bool EntryPosting::postMobile(const GroupEntry& group, int i, int n, const PreparedEntry& prepared,
                              const std::string& text)
{
    using Mobile = Channel::MobileTaobao;
    Mobile& mobile = m_services.channels.mobileTaobao;
    if (!mayPost(GroupKind::MobileTaobao, group, prepared))
        return !halted(GroupKind::MobileTaobao) && !stopped();
    beginGroup(GroupKind::MobileTaobao, group, i, n);
    // A call cut off by a stop may still have reached the group.
    const auto cutOff = [&] {
        mayHaveReached(prepared);
        return false;
    };
    const std::string& pictureUrl = prepared.product.imageUrl;
    std::string pictureAnswer;
    bool pictureSent = false;
    if (!blank(pictureUrl)) {
        // A stop before the text leaves the group at most a picture, not the deal: the entry is
        // not counted as posted for it, so that it may wait again when no group got its text.
        pictureAnswer = mobile.sendImage(group.groupId, pictureUrl, "400", "400", m_waiter);
        if (stopped())
            return false;
        pictureSent = pictureAnswer == Mobile::kSuccess;
        m_services.log.add(mobileOutcome("图片", pictureSent, i, n, group.name));
        if (pictureAnswer == Mobile::kSessionLost)
            return sessionLost(group);
        if (restricted(pictureAnswer))
            return recordMobile(group, prepared, pictureSent, pictureAnswer);
        const int delay = std::max(1, Settings::toNumber(m_settings.编辑框_手淘延迟图片));
        if (pictureSent && !m_waiter.wait(std::int64_t{delay} * 1000))
            return false;
    }
    m_attempted = true;
    const std::string textAnswer = mobile.sendText(group.groupId, text, m_waiter);
    const bool textSent = textAnswer == Mobile::kSuccess;
    if (stopped()) {
        // The channel lets a text call finish, so its answer still tells whether the group got it;
        // a call that came back with no answer may still have reached it.
        if (textSent) {
            m_services.log.add(mobileOutcome("文案", true, i, n, group.name));
            delivered(prepared);
        } else if (textAnswer == Mobile::kNoAnswer) {
            return cutOff();
        }
        return false;
    }
    m_services.log.add(mobileOutcome("文案", textSent, i, n, group.name));
    if (textSent || pictureSent)
        delivered(prepared);
    if (textAnswer == Mobile::kSessionLost)
        return sessionLost(group);
    if (!recordMobile(group, prepared, textSent || pictureAnswer == Mobile::kSuccess, textAnswer))
        return false;
    if (!textSent && pictureAnswer != Mobile::kSuccess) {
        // Nothing came back: the gateway may answer later. A refusal is the gateway's word on
        // this deal, and asking again would get the same.
        const bool unanswered = textAnswer == Mobile::kNoAnswer || pictureAnswer == Mobile::kNoAnswer;
        if (unanswered)
            missing("手淘群【" + group.name + "】没有应答");
        else
            m_refused.push_back("手淘群【" + group.name + "】拒收");
    }
    return pauseUnlessLast(i, n);
}

bool EntryPosting::recordMobile(const GroupEntry& group, const PreparedEntry& prepared, bool delivered,
                                const std::string& answer)
{
    using Mobile = Channel::MobileTaobao;
    using Signal = SendOutcome::Signal;
    if (delivered && !recordOutcome(GroupKind::MobileTaobao, group.name, prepared, SendOutcome::delivered()))
        return false;
    if (answer == Mobile::kSuccess || (delivered && !restricted(answer)))
        return true;
    std::string why = answer == Mobile::kNoAnswer ? "网关没有应答" : "网关拒收";
    Signal signal = answer == Mobile::kNoAnswer ? Signal::TimedOut : Signal::Refused;
    if (restricted(answer)) {
        const std::string_view separator = "：";
        const std::size_t at = answer.find(separator);
        why = at == std::string::npos ? answer : answer.substr(at + separator.size());
        signal = Signal::Restricted;
    }
    const bool open =
        recordOutcome(GroupKind::MobileTaobao, group.name, prepared, SendOutcome::skipped(why, signal));
    if (!open)
        missing("手淘群【" + group.name + "】" + why);
    return open && !stopped();
}

bool EntryPosting::restricted(const std::string& answer)
{
    return answer.starts_with(Channel::MobileTaobao::kRestricted);
}

bool EntryPosting::sessionLost(const GroupEntry& group)
{
    m_services.log.add(std::string(kRelogin));
    missing("手淘群【" + group.name + "】" + std::string(kSessionLostReason));
    return false;
}

void EntryPosting::delivered(const PreparedEntry& prepared)
{
    m_reached = true;
    mayHaveReached(prepared);
}

void EntryPosting::mayHaveReached(const PreparedEntry& prepared)
{
    m_attempted = true;
    if (!m_current.empty())
        m_served.insert(m_current);
    // From now on the item counts as posted by this entry: another entry with it is a duplicate.
    if (!prepared.product.itemId.empty())
        m_services.pool.recordPosted(prepared.product.itemId, m_position);
}

// The waiter's stop token goes along, tying the report to the same run.
void EntryPosting::report(GroupKind channel, const std::string& pid, const std::string& group,
                          const PreparedEntry& prepared)
{
    m_services.report.send({.pid = pid, .channel = channel, .groupName = group, .product = prepared.product},
                           m_waiter.stopToken());
}

// Group 3 of 5 is followed by a pause; group 5 of 5 returns true at once, as no group is left to
// wait for.
bool EntryPosting::pauseUnlessLast(int i, int n)
{
    return i == n || m_services.pauses.groupPause(m_settings, m_waiter);
}

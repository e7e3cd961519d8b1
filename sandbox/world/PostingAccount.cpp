#include "world/PostingAccount.h"

#include <algorithm>
#include <string_view>

namespace {

// Lines the program writes when it gives a paste, a group or a deal up.
constexpr std::string_view kGivenUp[] = {"写入剪贴板失败", "无法激活窗口", "窗口失去焦点", "获取数据失败"};
constexpr std::string_view kSending = "正在进行第 ";
constexpr std::string_view kGroupName = "发送，群名：";
constexpr std::string_view kChannels[] = {"QQ群", "微信群"};

std::string key(std::string_view channel, std::string_view group)
{
    std::string joined(channel);
    joined.append(1, '|').append(group);
    return joined;
}

} // namespace

PostingAccount::PostingAccount(const WorldPlan& plan) : m_plan(plan) {}

void PostingAccount::add(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    for (const std::string_view given : kGivenUp) {
        if (line.starts_with(given) && !m_fault) {
            m_fault = "the program gave up: " + line;
        }
    }
    if (line == "QQ群发送完成！") {
        ++m_qqFinished;
    } else if (line == "微信群发送完成！") {
        ++m_weChatFinished;
    }
    const std::size_t name = line.find(kGroupName);
    if (!line.starts_with(kSending) || name == std::string::npos) {
        return;
    }
    const std::string_view before = std::string_view(line).substr(0, name);
    for (const std::string_view channel : kChannels) {
        if (before.ends_with(channel)) {
            ++m_sends[key(channel, line.substr(name + kGroupName.size()))];
        }
    }
}

PostingAccount::Verdict PostingAccount::judge() const
{
    std::lock_guard lock(m_mutex);
    Verdict verdict;
    verdict.fault = m_fault;
    const std::size_t deals = m_plan.deals.size();
    const auto count = [&](std::string_view channel, const std::vector<std::string>& groups) {
        for (const std::string& group : groups) {
            verdict.expected += deals;
            const auto it = m_sends.find(key(channel, group));
            const std::size_t sent = it == m_sends.end() ? 0 : std::min(it->second, deals);
            verdict.posted += sent;
            if (sent < deals) {
                verdict.missing.append(" ").append(channel).append(" \"").append(group).append("\" ");
                verdict.missing.append(std::to_string(sent))
                    .append("/")
                    .append(std::to_string(deals))
                    .append(";");
            }
        }
    };
    count(kChannels[0], m_plan.qqGroups);
    count(kChannels[1], m_plan.weChatGroups);
    verdict.finished = (m_plan.qqGroups.empty() || m_qqFinished >= deals) &&
                       (m_plan.weChatGroups.empty() || m_weChatFinished >= deals);
    return verdict;
}

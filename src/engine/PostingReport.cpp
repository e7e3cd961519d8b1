#include "engine/PostingReport.h"

#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"
#include "web/RequestObject.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kDataIdMemberChars = 7;

// The first characters of the member id inside "mm_<member>_<site>_<adzone>".
std::string memberPrefix(std::string_view pid)
{
    const std::vector<std::string> chars = TextUtil::splitChars(TextUtil::between(pid, "mm_", "_"));
    std::string prefix;
    for (std::size_t i = 0; i < chars.size() && i < kDataIdMemberChars; ++i)
        prefix += chars[i];
    return prefix;
}

std::string localTime(const LocalDateTime& t)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d-%d-%d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buffer;
}

} // namespace

PostingReport::PostingReport(std::string relayBase, std::string appKey, std::string itemHost,
                             const Clock& clock, Transport transport)
    : m_relayBase(std::move(relayBase)), m_appKey(std::move(appKey)), m_itemHost(std::move(itemHost)),
      m_clock(clock), m_transport(std::move(transport))
{
}

std::string PostingReport::text(const Fields& f) const
{
    const ProductInfo& p = f.product;
    const std::pair<const char*, std::string> pairs[] = {
        {"dataId", memberPrefix(f.pid) + std::to_string(m_clock.nowMillis())},
        {"appkey", m_appKey},
        {"src", "mmrj_tuka"},
        {"srcName", "mmrj_tuka"},
        {"pid", f.pid},
        {"account", "免费软件"},
        {"time", localTime(m_clock.localNow())},
        {"mediumType", std::string(GroupKinds::info(f.channel).label)},
        {"mediumName", f.groupName},
        {"mediumId", "-1"},
        {"memberNum", "-1"},
        {"itemId", p.itemId},
        {"originUrl", "https://" + m_itemHost + "/item.htm?id=" + p.itemId},
        {"tbkUrl", p.affiliateLink},
        {"itemTitle", p.messageFirstLine},
        {"itemDescription", p.messageText},
        {"tbCommand", p.taobaoToken},
        {"extraInfo", "无"},
    };
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty())
            out += '|';
        out.append(key).append("=").append(value);
    }
    return out;
}

std::string PostingReport::url(const Fields& fields) const
{
    return m_relayBase + kRelayPage + TextUtil::urlEncode(text(fields)) + "&type=1";
}

void PostingReport::send(const Fields& fields, std::stop_token stop) const
{
    if (!configured() || !m_transport)
        return;
    m_transport(url(fields), std::move(stop));
}

PostingReport::Transport PostingReport::httpTransport()
{
    return [](const std::string& url, std::stop_token stop) {
        RequestObject request(std::move(stop));
        if (!request.open("GET", url))
            return;
        request.setTimeouts(kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs);
        request.send();
    };
}

PostingReport PostingReport::fromServices(const ServiceConfig& services, const Clock& clock)
{
    return PostingReport(services.relayBase, services.topAppKey, services.itemHost, clock, httpTransport());
}

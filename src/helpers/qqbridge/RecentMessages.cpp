#include "helpers/qqbridge/RecentMessages.h"

bool RecentMessages::firstTime(const std::string& group, const std::string& messageId)
{
    if (messageId.empty()) {
        return true;
    }
    std::string key = group + ":" + messageId;
    if (!m_seen.insert(key).second) {
        return false;
    }
    m_order.push_back(std::move(key));
    if (m_order.size() > kCapacity) {
        m_seen.erase(m_order.front());
        m_order.pop_front();
    }
    return true;
}

#include "app/HelperMailbox.h"

#include "text/TextUtil.h"

#include <utility>

HelperMailbox::HelperMailbox(MailboxTransport& transport, Log log)
    : m_transport(transport), m_log(std::move(log))
{
}

bool HelperMailbox::registerName(const std::string& name, Handler handler)
{
    bool taken = false;
    {
        std::lock_guard lock(m_mutex);
        if (!name.empty() && !m_handlers.contains(name)) {
            m_handlers[name] = std::move(handler);
            m_payloads[name];
            taken = true;
        }
    }
    if (taken &&
        m_transport.listen(name, [this, name](const std::string& payload) { receive(name, payload); })) {
        return true;
    }
    if (taken) {
        std::lock_guard lock(m_mutex);
        m_handlers.erase(name);
        m_payloads.erase(name);
    }
    if (m_log) {
        m_log("助手信箱 " + name + " 打开失败，收不到该助手交回的结果！");
    }
    return false;
}

void HelperMailbox::receive(const std::string& name, const std::string& payload)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_payloads[name] = TextUtil::gbkToUtf8(payload);
        handler = m_handlers[name];
    }
    if (handler) {
        handler();
    }
}

std::string HelperMailbox::read(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_payloads.find(name);
    return it == m_payloads.end() ? std::string() : it->second;
}

void HelperMailbox::clear(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (const auto it = m_payloads.find(name); it != m_payloads.end()) {
        it->second.clear();
    }
}

#include "app/HelperMailbox.h"

#include "text/TextUtil.h"

HelperMailbox::HelperMailbox(MailboxTransport& transport) : m_transport(transport) {}

bool HelperMailbox::registerName(const std::string& name, Handler handler)
{
    {
        std::lock_guard lock(m_mutex);
        if (name.empty() || m_handlers.contains(name)) {
            return false;
        }
        m_handlers[name] = std::move(handler);
        m_payloads[name];
    }
    if (!m_transport.listen(name, [this, name](const std::string& payload) { receive(name, payload); })) {
        std::lock_guard lock(m_mutex);
        m_handlers.erase(name);
        m_payloads.erase(name);
        return false;
    }
    return true;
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

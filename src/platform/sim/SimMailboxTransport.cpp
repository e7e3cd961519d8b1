/*
 * Maps each mailbox name to one handler and delivers payloads by posting to the UI thread; a name
 * must be listened on before a send to it can succeed.
 */
#include "platform/sim/SimMailboxTransport.h"

#include <algorithm>
#include <utility>

namespace {

bool validName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

} // namespace

SimMailboxTransport::SimMailboxTransport(UiThread& ui) : m_ui(ui) {}

bool SimMailboxTransport::listen(const std::string& name, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // A second listen on a taken name fails and leaves the first handler in place.
    if (!validName(name) || !handler || m_handlers.contains(name))
        return false;
    m_handlers[name] = std::make_shared<Handler>(std::move(handler));
    return true;
}

bool SimMailboxTransport::send(const std::string& name, const std::string& payload)
{
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_handlers.find(name);
        if (it == m_handlers.end())
            return false;
        handler = it->second;
    }
    // Posting happens after the lock is released, so a handler may itself call send or listen. The
    // captured shared pointer keeps the handler alive until it runs.
    m_ui.post([handler, payload] { (*handler)(payload); });
    return true;
}

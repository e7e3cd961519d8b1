#pragma once

#include "platform/MailboxTransport.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

// The named mailboxes through which the helper programs hand their results to the main window.
// Each name keeps the payload it last received until a handler clears it; handlers run on the
// UI thread and fetch the payload with read().
class HelperMailbox {
public:
    using Handler = std::function<void()>;
    using Log = std::function<void(const std::string& line)>;

    // log: where a mailbox that cannot be opened is told of.
    explicit HelperMailbox(MailboxTransport& transport, Log log = {});

    // False for an empty or already registered name, or when the mailbox cannot be opened; the
    // last is logged, since the helper's answers will then never arrive.
    bool registerName(const std::string& name, Handler handler);
    // The payload last received for name (converted from the helpers' GBK), or "".
    std::string read(const std::string& name) const;
    void clear(const std::string& name);

private:
    void receive(const std::string& name, const std::string& payload);

    MailboxTransport& m_transport;
    Log m_log;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_payloads;
    std::map<std::string, Handler, std::less<>> m_handlers;
};

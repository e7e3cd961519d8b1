#pragma once

#include <functional>
#include <string>

// Named local mailboxes through which the helper programs hand a payload to the main program.
// Payloads are opaque bytes; names are short words of ASCII letters, digits, '-' and '_'.
class MailboxTransport {
public:
    using Handler = std::function<void(const std::string& payload)>;

    virtual ~MailboxTransport() = default;
    // Server side: receives the payloads sent to name and runs handler on the UI thread for
    // each, one at a time. False for a bad name, a name already listened on, or when the
    // mailbox cannot be opened.
    virtual bool listen(const std::string& name, Handler handler) = 0;
    // Client side: delivers payload to the mailbox name. True once the receiver has taken it.
    virtual bool send(const std::string& name, const std::string& payload) = 0;
};

#pragma once

#include "platform/MailboxTransport.h"
#include "platform/UiThread.h"

#include <map>
#include <memory>
#include <mutex>

// Mailboxes inside one process: a send posts the handler's run to the UI thread, where the
// test pumps it, as a payload arriving from a helper would.
class SimMailboxTransport : public MailboxTransport {
public:
    explicit SimMailboxTransport(UiThread& ui);
    bool listen(const std::string& name, Handler handler) override;
    bool send(const std::string& name, const std::string& payload) override;

private:
    UiThread& m_ui;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Handler>> m_handlers;
};

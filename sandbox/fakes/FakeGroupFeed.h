#pragma once

#include "fakes/FakeServer.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One message of a QQ group as the feed publishes it.
struct FakeFeedMessage {
    std::string id;
    std::string group;
    std::string number;  // the sender's QQ number
    std::string content; // as the feed writes it: see FakeGroupFeed::feedContent
    std::string time = "2024-01-01 08:00:00";
};

// The maker's group feed: its root "/" answers the latest messages of the groups it follows, as
// JSON whose records keep "id", "group", "number" and "content" before "time", with "/" escaped
// as "\/", line breaks as "\n" and square brackets inside a content as entities. It also serves
// pictures under "/files/", for messages that show one.
class FakeGroupFeed {
public:
    FakeGroupFeed();
    // The server's thread reads the members: it ends before they go.
    ~FakeGroupFeed() { m_fake.stop(); }
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    const FakeServer& fake() const { return m_fake; }
    // The feed's address, the service root.
    std::string url() const { return m_fake.baseUrl() + "/"; }

    void setMessages(std::vector<FakeFeedMessage> messages);
    void post(FakeFeedMessage message);
    void addFile(const std::string& name, std::string bytes);
    std::string fileUrl(std::string_view name) const;

    // A message text as the feed writes a content: "&" as "&amp;", square brackets as "&#91;" and
    // "&#93;", line breaks as "\n", quotes and backslashes escaped, "/" as "\/".
    static std::string feedContent(std::string_view text);
    static std::string answer(const std::vector<FakeFeedMessage>& messages);

private:
    FakeServer m_fake;
    mutable std::mutex m_mutex;
    std::vector<FakeFeedMessage> m_messages;
    std::map<std::string, std::string, std::less<>> m_files;
};

#pragma once

#include "fakes/FakeServer.h"

#include <string>
#include <utility>
#include <vector>

// A web chat service on 127.0.0.1, as the Electron chat clients show their rooms: /room/<name>
// is a room's page (titled with its name), whose input box takes pasted pictures (image/png) as
// attachments and pasted text (text/plain); Enter posts the box's text and pictures to /send,
// Shift+Enter starts a new line. Once loaded, a page posts its room to /ready. Every post is
// recorded before it is answered.
// A room's address may set up its page as some clients are set: send=ctrl sends on Ctrl+Enter
// only, while Enter starts a new line (and the page posts the room to /newline); draft=<text>
// leaves that text in the input box at load, as a draft the user left there.
class FakeChatRooms {
public:
    struct Message {
        std::string room;
        std::string text;
        std::vector<std::string> pictures; // the attachments' bytes, decoded from base64
        std::string fault;                 // why the post is not what the page sends; "" when it is
    };

    bool start();
    using Query = std::vector<std::pair<std::string, std::string>>;
    // The page of the room, its name and the query's parts percent-encoded.
    std::string roomUrl(const std::string& room, const Query& query = {}) const;
    // The room's page has loaded and takes pastes.
    bool ready(const std::string& room) const;
    // How often Enter started a new line in the room's page instead of sending.
    std::size_t newlines(const std::string& room) const;
    // Every post to /send so far, in the order they came.
    std::vector<Message> received() const;

    // The room page's HTML.
    static std::string page(const std::string& room);

private:
    FakeServer m_server;
};

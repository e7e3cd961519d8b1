#include "fakes/FakeGroupFeed.h"

namespace {

std::string jsonEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '/':
            out += "\\/";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

FakeGroupFeed::FakeGroupFeed()
{
    m_fake.server().Get("/", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        res.set_content(answer(m_messages), "application/json;charset=utf-8");
    });
    m_fake.server().Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(req.matches[1].str());
        if (it == m_files.end()) {
            res.status = 404;
            res.set_content("<html><body>404 Not Found</body></html>", "text/html");
            return;
        }
        res.set_content(it->second, "image/png");
    });
}

void FakeGroupFeed::setMessages(std::vector<FakeFeedMessage> messages)
{
    std::lock_guard lock(m_mutex);
    m_messages = std::move(messages);
}

void FakeGroupFeed::post(FakeFeedMessage message)
{
    std::lock_guard lock(m_mutex);
    m_messages.push_back(std::move(message));
}

void FakeGroupFeed::addFile(const std::string& name, std::string bytes)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(bytes);
}

std::string FakeGroupFeed::fileUrl(std::string_view name) const
{
    return m_fake.baseUrl() + "/files/" + std::string(name);
}

std::string FakeGroupFeed::feedContent(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '[') {
            out += "&#91;";
        } else if (c == ']') {
            out += "&#93;";
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue; // the line feed that follows writes the break
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    // Escaped after the line breaks, whose backslash stays single.
    std::string escaped;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == 'n') {
            escaped += "\\n";
            ++i;
        } else {
            escaped += jsonEscaped(std::string_view(&out[i], 1));
        }
    }
    return escaped;
}

std::string FakeGroupFeed::answer(const std::vector<FakeFeedMessage>& messages)
{
    std::string out = "{\"code\": 1, \"msg\": \"ok\", \"data\": [";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const FakeFeedMessage& m = messages[i];
        if (i > 0) {
            out += ", ";
        }
        out += "{\"id\": \"" + m.id + "\", \"group\": \"" + m.group + "\", \"number\": \"" + m.number +
               "\", \"content\": \"" + m.content + "\", \"time\": \"" + m.time + "\"}";
    }
    return out + "]}";
}

/*
 * Serves chat room pages over HTTP and turns what they post back into messages a test can compare.
 * A page's script collects pasted text and pictures and posts them as JSON; the POST routes only
 * acknowledge, while the server keeps the requests. ready, newlines and received hold no state of
 * their own: they work their answers out from those recorded requests on every call. start has to
 * come first, as it sets up the routes the pages need.
 */
#include "FakeChatRooms.h"

#include "text/TextUtil.h"

#include <QByteArray>
#include <QImage>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

std::string htmlEscaped(const std::string& text)
{
    return TextUtil::htmlEscape(text);
}

// Works byte by byte, so a UTF-8 character becomes one escape for each of its bytes: "a b" gives
// a%20b and "图" gives %E5%9B%BE.
std::string percentEncoded(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and would
        // print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '_' || c == '.') {
            out += c;
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

std::size_t postsOf(const std::vector<RecordedRequest>& requests, const std::string& path,
                    const std::string& room)
{
    std::size_t count = 0;
    for (const RecordedRequest& request : requests) {
        if (request.method == "POST" && request.path == path) {
            // The last argument turns exceptions off: a body that is not JSON gives a discarded
            // value, which is_object() then passes over.
            const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            if (body.is_object() && body.value("room", std::string()) == room)
                ++count;
        }
    }
    return count;
}

// Relies on page() to declare ROOM ahead of it and to provide the elements it looks up. A pasted
// picture is kept as a promise, and send() awaits them all, so an Enter pressed right after a
// paste does not lose a picture still being read. send() empties the box and the list before its
// first await; a second Enter during the upload therefore finds nothing to send. FileReader gives
// a data URL, and the part after its comma is the base64 that gets posted.
constexpr const char* kScript = R"JS(
const box = document.getElementById('box');
const strip = document.getElementById('attachments');
const log = document.getElementById('log');
const settings = new URLSearchParams(location.search);
const sendsOnCtrl = settings.get('send') === 'ctrl';
// Pictures being read from pasted files: each settles to its base64 PNG, or null.
let attachments = [];

// The page tells the service once its input box is ready to take pastes.
window.addEventListener('load', () => {
  const draft = settings.get('draft');
  if (draft) {
    box.value = draft;
    box.setSelectionRange(draft.length, draft.length);
  }
  box.focus();
  fetch('/ready', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({room: ROOM})});
});

box.addEventListener('paste', (event) => {
  event.preventDefault();
  const data = event.clipboardData;
  for (const item of data.items) {
    if (item.kind !== 'file' || item.type !== 'image/png')
      continue;
    const file = item.getAsFile();
    if (!file)
      continue;
    attachments.push(new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => {
        const thumbnail = document.createElement('img');
        thumbnail.src = reader.result;
        strip.appendChild(thumbnail);
        resolve(String(reader.result).split(',')[1]);
      };
      reader.onerror = () => resolve(null);
      reader.readAsDataURL(file);
    }));
  }
  const text = data.getData('text/plain');
  if (text)
    box.setRangeText(text, box.selectionStart, box.selectionEnd, 'end');
});

box.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' || event.isComposing)
    return;
  if (sendsOnCtrl && !event.ctrlKey) {
    // Enter (and Shift+Enter) starts a new line here.
    fetch('/newline', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({room: ROOM})});
    return;
  }
  if (!sendsOnCtrl && (event.shiftKey || event.ctrlKey))
    return;
  event.preventDefault();
  send();
});

async function send() {
  const text = box.value;
  const pending = attachments;
  // An empty box sends nothing.
  if (text.trim() === '' && pending.length === 0)
    return;
  box.value = '';
  attachments = [];
  strip.replaceChildren();
  const pictures = (await Promise.all(pending)).filter((p) => p !== null);
  const line = document.createElement('pre');
  line.textContent = text + (pictures.length ? ' [' + pictures.length + ' picture(s)]' : '');
  log.appendChild(line);
  await fetch('/send', {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({room: ROOM, text: text, pictures: pictures}),
  });
}
)JS";

} // namespace

std::string FakeChatRooms::page(const std::string& room)
{
    // The name as a JavaScript string: JSON's escapes, with "<" kept out of the script element.
    std::string literal = nlohmann::json(room).dump();
    // A room named "</script>" would otherwise end the script element early. Each pass removes one
    // "<" and the replacement holds none, so the loop ends; JavaScript reads the escape back as
    // "<", leaving ROOM equal to the name.
    for (std::size_t at; (at = literal.find('<')) != std::string::npos;)
        literal.replace(at, 1, "\\u003c");
    // The log stops 181px above the bottom because the compose area is 180px high plus its 1px top
    // border. The title takes the HTML-escaped name, while the script takes the JSON literal.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(room) +
           "</title><style>"
           "html,body{margin:0;height:100%;font-family:sans-serif}"
           "#log{position:absolute;top:0;left:0;right:0;bottom:181px;overflow:auto;margin:0;padding:8px}"
           "#compose{position:absolute;left:0;right:0;bottom:0;height:180px;border-top:1px solid #ccc;"
           "display:flex;flex-direction:column}"
           "#attachments{height:40px;flex:none}#attachments img{height:36px;margin:2px}"
           "#box{flex:1;border:0;resize:none;font-size:14px;outline:none}"
           "</style></head><body><div id=\"log\"></div><div id=\"compose\"><div id=\"attachments\"></div>"
           "<textarea id=\"box\" autofocus></textarea></div><script>const ROOM = " +
           literal + ";" + kScript + "</script></body></html>";
}

bool FakeChatRooms::start()
{
    httplib::Server& server = m_server.server();
    // The pattern takes a single path segment as the name. page is static, so the handler needs no
    // pointer to this object.
    server.Get(R"(/room/([^/]+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(page(request.matches[1]), "text/html; charset=utf-8");
    });
    for (const char* path : {"/send", "/ready", "/newline"}) {
        server.Post(path, [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{\"ok\":true}", "application/json");
        });
    }
    // Started only after the routes are in place, so no request can meet a server without them.
    return m_server.start();
}

// Names and values are encoded separately, so an "&" or "=" inside them cannot split the query:
// room "a b" with send=ctrl and draft "x&y" ends in /room/a%20b?send=ctrl&draft=x%26y.
std::string FakeChatRooms::roomUrl(const std::string& room, const Query& query) const
{
    std::string url = m_server.baseUrl() + "/room/" + percentEncoded(room);
    for (std::size_t i = 0; i < query.size(); ++i) {
        url.push_back(i == 0 ? '?' : '&');
        url.append(percentEncoded(query[i].first));
        url.push_back('=');
        url.append(percentEncoded(query[i].second));
    }
    return url;
}

// True as long as one /ready post of the room is on record, so a second load of the same page
// cannot be told from the first. The script posts after it has placed the draft and focused the
// box.
bool FakeChatRooms::ready(const std::string& room) const
{
    return postsOf(m_server.requests(), "/ready", room) > 0;
}

// Only a page opened with send=ctrl reports these, and there Shift+Enter counts too; on a default
// page Shift+Enter adds its line without a post.
std::size_t FakeChatRooms::newlines(const std::string& room) const
{
    return postsOf(m_server.requests(), "/newline", room);
}

// Each recorded post to /send yields one message, also when it is malformed: the reason then goes
// into fault, so a test sees a bad post instead of a missing one.
std::vector<FakeChatRooms::Message> FakeChatRooms::received() const
{
    std::vector<Message> messages;
    for (const RecordedRequest& request : m_server.requests()) {
        if (request.method != "POST" || request.path != "/send")
            continue;
        Message message;
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        // The types are checked before the get calls below, which would throw on a value of
        // another type.
        if (!body.is_object() || !body.contains("room") || !body["room"].is_string() ||
            !body.contains("text") || !body["text"].is_string() || !body.contains("pictures") ||
            !body["pictures"].is_array()) {
            message.fault = "not a post of the page: " + request.body.substr(0, 200);
            messages.push_back(std::move(message));
            continue;
        }
        message.room = body["room"].get<std::string>();
        message.text = body["text"].get<std::string>();
        for (const nlohmann::json& picture : body["pictures"]) {
            // An entry that is not a string becomes "", which decodes to no bytes and is reported
            // by the isEmpty check.
            const std::string encoded = picture.is_string() ? picture.get<std::string>() : std::string();
            // By default Qt skips characters that are not base64; aborting makes a damaged picture
            // show up as a fault.
            const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromStdString(encoded), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty()) {
                message.fault = "a picture that is not base64";
                continue;
            }
            // Bytes that are base64 but no PNG are still added to pictures, unlike those that
            // failed to decode above. fault holds one reason, so with several bad pictures the
            // last one stays.
            if (QImage::fromData(decoded.decoded, "PNG").isNull())
                message.fault = "a picture that does not decode as PNG";
            message.pictures.push_back(decoded.decoded.toStdString());
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

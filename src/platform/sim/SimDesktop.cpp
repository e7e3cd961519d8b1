#include "platform/sim/SimDesktop.h"

#include "platform/sim/PictureCheck.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

struct Piece {
    bool picture = false;
    std::string value;
};

bool pictureDecodes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return PictureCheck::decodes(bytes);
}

// The parts a Linux client takes from pasted HTML: the body's text (entities decoded, <br> as a
// line break, line breaks of the source dropped) and the pictures of <img src="file://..."> that
// decode, in order; other tags, and the head, are dropped.
std::vector<Piece> parseHtml(std::string_view html)
{
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    std::vector<Piece> pieces;
    const auto addText = [&](std::string_view text) {
        if (text.empty())
            return;
        if (pieces.empty() || pieces.back().picture)
            pieces.push_back({false, {}});
        pieces.back().value += text;
    };
    std::size_t at = 0;
    bool inHead = false;
    while (at < html.size()) {
        if (html[at] == '\r' || html[at] == '\n' || (inHead && html[at] != '<')) {
            ++at;
            continue;
        }
        if (html[at] == '&') {
            const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) {
                return html.substr(at).starts_with(e.first);
            });
            if (entity != std::end(kEntities)) {
                addText(entity->second);
                at += entity->first.size();
                continue;
            }
        }
        if (html[at] != '<') {
            addText(html.substr(at, 1));
            ++at;
            continue;
        }
        const std::size_t close = html.find('>', at);
        if (close == std::string_view::npos)
            break;
        const std::string tag = TextUtil::toLowerAscii(html.substr(at + 1, close - at - 1));
        if (tag == "head" || tag == "/head")
            inHead = tag == "head";
        if (tag == "br" || tag.starts_with("br ") || tag.starts_with("br/")) {
            addText("\r\n");
        } else if (tag.starts_with("img ")) {
            const std::string_view original = html.substr(at + 1, close - at - 1);
            const std::size_t src = tag.find("src=\"file://");
            const std::size_t start = src == std::string::npos ? src : src + 12;
            const std::size_t end = start == std::string::npos ? start : original.find('"', start);
            if (end != std::string_view::npos) {
                const std::string path = TextUtil::percentDecode(original.substr(start, end - start));
                if (pictureDecodes(path))
                    pieces.push_back({true, path});
            }
        }
        at = close + 1;
    }
    return pieces;
}

std::string chordName(const std::vector<Key>& chord)
{
    static constexpr std::string_view kNames[] = {"Control", "Shift",     "A",     "V",
                                                  "Enter",   "Backspace", "Delete"};
    std::string name;
    for (Key key : chord) {
        if (!name.empty())
            name += '+';
        name += kNames[static_cast<int>(key)];
    }
    return name;
}

bool blank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

void popLastChar(std::string& text)
{
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80)
            return;
    }
}

} // namespace

SimDesktop::SimDesktop(const Clock& clock, SimClipboard& clipboard) : m_clock(clock), m_clipboard(clipboard)
{
    m_clipboard.setDueReads([this] {
        std::lock_guard lock(m_mutex);
        readPastes(false);
    });
}

SimDesktop::~SimDesktop()
{
    m_clipboard.setDueReads({});
}

WindowId SimDesktop::addWindow(const std::string& className, const std::string& title, int width, int height)
{
    std::lock_guard lock(m_mutex);
    return addLocked(Kind::Plain, className, title, width, height);
}

WindowId SimDesktop::openQqChat(const std::string& group, int width, int height)
{
    std::lock_guard lock(m_mutex);
    return addLocked(Kind::QqChat, kQqClass, group, width, height, kQqInstance);
}

WindowId SimDesktop::openQqMerged(const std::string& title)
{
    std::lock_guard lock(m_mutex);
    return addLocked(Kind::QqMerged, kQqClass, title, 700, 560, kQqInstance);
}

WindowId SimDesktop::openWeChatMain(const std::vector<std::string>& groups, int width, int height)
{
    std::lock_guard lock(m_mutex);
    const WindowId id = addLocked(Kind::WeChatMain, kWeChatMainClass, "微信", width, height, "wechat");
    find(id)->groups = groups;
    return id;
}

WindowId SimDesktop::openWeChatChat(const std::string& group, int width, int height)
{
    std::lock_guard lock(m_mutex);
    return addLocked(Kind::WeChatChat, kWeChatChatClass, group, width, height, "wechat");
}

WindowId SimDesktop::addLocked(Kind kind, const std::string& className, const std::string& title, int width,
                               int height, const std::string& instanceName)
{
    SimWindow w;
    w.kind = kind;
    w.info.id = m_nextId++;
    w.info.className = className;
    w.info.instanceName = instanceName;
    w.info.title = title;
    const int offset = 40 * (m_opened++ % 10);
    w.info.frame = {100 + offset, 50 + offset, width, height + kTitleBarHeight};
    w.info.client = {w.info.frame.x, w.info.frame.y + kTitleBarHeight, width, height};
    m_windows.insert(m_windows.begin(), w);
    return w.info.id;
}

void SimDesktop::setVisible(WindowId id, bool visible)
{
    std::lock_guard lock(m_mutex);
    if (SimWindow* w = find(id))
        w->info.visible = visible;
}

void SimDesktop::hideByWindowManager(WindowId id, WindowHidden why)
{
    std::lock_guard lock(m_mutex);
    if (SimWindow* w = find(id)) {
        w->info.visible = why == WindowHidden::No;
        w->info.hidden = why;
    }
}

void SimDesktop::holdKeyboard(std::optional<std::string> why)
{
    std::lock_guard lock(m_mutex);
    m_keyboardHeld = std::move(why);
}

std::optional<std::string> SimDesktop::beginBackgroundInput(WindowId)
{
    std::lock_guard lock(m_mutex);
    return m_keyboardHeld;
}

void SimDesktop::refuseActivation(WindowId id, bool refuse)
{
    std::lock_guard lock(m_mutex);
    if (SimWindow* w = find(id))
        w->refusesActivation = refuse;
}

void SimDesktop::setHtmlPictures(bool taken)
{
    std::lock_guard lock(m_mutex);
    m_htmlPictures = taken;
}

void SimDesktop::keepPicturesIn(std::filesystem::path folder)
{
    std::lock_guard lock(m_mutex);
    m_pictureFolder = std::move(folder);
}

void SimDesktop::setInputProblem(InputMode mode, std::optional<std::string> problem)
{
    std::lock_guard lock(m_mutex);
    m_inputProblems[static_cast<int>(mode)] = std::move(problem);
}

void SimDesktop::shiftLayout(WindowId id, Point offset)
{
    std::lock_guard lock(m_mutex);
    if (SimWindow* w = find(id))
        w->layoutShift = offset;
}

std::vector<SimMessage> SimDesktop::delivered() const
{
    std::lock_guard lock(m_mutex);
    // By the time anyone looks, the clients have read for their pastes.
    const_cast<SimDesktop*>(this)->readPastes(true);
    return m_delivered;
}

std::vector<SimMessage> SimDesktop::delivered(const std::string& group) const
{
    std::lock_guard lock(m_mutex);
    // By the time anyone looks, the clients have read for their pastes.
    const_cast<SimDesktop*>(this)->readPastes(true);
    std::vector<SimMessage> result;
    std::copy_if(m_delivered.begin(), m_delivered.end(), std::back_inserter(result),
                 [&](const SimMessage& m) { return m.group == group; });
    return result;
}

std::vector<SimInput> SimDesktop::inputs() const
{
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

WindowId SimDesktop::foreground() const
{
    std::lock_guard lock(m_mutex);
    return find(m_foreground) ? m_foreground : 0;
}

Point SimDesktop::cursor() const
{
    std::lock_guard lock(m_mutex);
    return m_cursor;
}

std::string SimDesktop::draft(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    // By the time anyone looks, the clients have read for their pastes.
    const_cast<SimDesktop*>(this)->readPastes(true);
    std::string text;
    if (const SimWindow* w = find(id)) {
        for (const Part& part : w->draft)
            text += part.picture ? "[picture]" : part.value;
    }
    return text;
}

void SimDesktop::clearDraft(WindowId id)
{
    std::lock_guard lock(m_mutex);
    if (SimWindow* w = find(id))
        w->draft.clear();
}

void SimDesktop::typeDraft(WindowId id, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    if (SimWindow* w = find(id); w && !text.empty())
        w->draft.push_back({false, text});
}

std::string SimDesktop::searchText(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    // By the time anyone looks, the clients have read for their pastes.
    const_cast<SimDesktop*>(this)->readPastes(true);
    const SimWindow* w = find(id);
    return w ? w->search : std::string();
}

std::string SimDesktop::openChat(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    // By the time anyone looks, the clients have read for their pastes.
    const_cast<SimDesktop*>(this)->readPastes(true);
    const SimWindow* w = find(id);
    return w ? w->chat : std::string();
}

std::vector<WindowInfo> SimDesktop::windows() const
{
    std::lock_guard lock(m_mutex);
    std::vector<WindowInfo> result;
    for (const SimWindow& w : m_windows) {
        if (!goneLocked(w))
            result.push_back(w.info);
    }
    return result;
}

std::optional<WindowInfo> SimDesktop::window(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    const SimWindow* w = find(id);
    if (!w)
        return std::nullopt;
    return w->info;
}

void SimDesktop::move(WindowId id, Point topLeft)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("move", id, topLeft);
    if (SimWindow* w = find(id)) {
        const int dx = topLeft.x - w->info.frame.x;
        const int dy = topLeft.y - w->info.frame.y;
        w->info.frame.x += dx;
        w->info.frame.y += dy;
        w->info.client.x += dx;
        w->info.client.y += dy;
    }
}

void SimDesktop::close(WindowId id)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("close", id);
    // The client closes the window in its own time; meanwhile it is still there.
    if (SimWindow* w = find(id); w && !w->closesAt)
        w->closesAt = m_clock.nowMillis() + m_closeDelayMs;
    std::erase_if(m_windows, [this](const SimWindow& w) { return goneLocked(w); });
    if (m_foreground != 0 && !find(m_foreground))
        m_foreground = 0;
}

void SimDesktop::setCloseDelay(std::int64_t ms)
{
    std::lock_guard lock(m_mutex);
    m_closeDelayMs = ms;
}

bool SimDesktop::goneLocked(const SimWindow& w) const
{
    return w.closesAt && m_clock.nowMillis() >= *w.closesAt;
}

void SimDesktop::activate(WindowId id)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("activate", id);
    if (SimWindow* w = find(id); w && !w->refusesActivation) {
        if (w->info.hidden != WindowHidden::No) {
            w->info.visible = true;
            w->info.hidden = WindowHidden::No;
        }
        raise(id);
        m_foreground = id;
    }
}

bool SimDesktop::hasFocus(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    return id != 0 && m_foreground == id && find(id);
}

std::optional<std::string> SimDesktop::inputProblem(InputMode mode) const
{
    std::lock_guard lock(m_mutex);
    return m_inputProblems[static_cast<int>(mode)];
}

void SimDesktop::backgroundClick(WindowId id, Point clientPoint)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("backgroundClick", id, clientPoint);
    if (SimWindow* w = find(id))
        click(*w, clientPoint);
}

void SimDesktop::backgroundPaste(WindowId id)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("backgroundPaste", id);
    pasteKey(id, false);
}

void SimDesktop::backgroundEnter(WindowId id)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("backgroundEnter", id);
    if (SimWindow* w = find(id); w && takesInput(*w))
        key(*w, "Enter");
}

void SimDesktop::pasteAndClear(WindowId id)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("pasteAndClear", id);
    // The paste leaves nothing selected, so the clear removes nothing.
    pasteKey(id, true);
}

void SimDesktop::moveCursor(Point screenPoint)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    record("moveCursor", 0, screenPoint);
    m_cursor = screenPoint;
}

void SimDesktop::foregroundClick(Point screenPoint)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    m_cursor = screenPoint;
    auto hit = std::find_if(m_windows.begin(), m_windows.end(), [&](const SimWindow& w) {
        return !goneLocked(w) && w.info.visible && w.info.frame.contains(screenPoint);
    });
    if (hit == m_windows.end()) {
        record("foregroundClick", 0, screenPoint);
        m_foreground = 0;
        return;
    }
    const WindowId id = hit->info.id;
    const Point clientPoint{screenPoint.x - hit->info.client.x, screenPoint.y - hit->info.client.y};
    record("foregroundClick", id, clientPoint);
    raise(id);
    m_foreground = id;
    SimWindow& w = *find(id);
    if (w.info.client.contains(screenPoint))
        click(w, clientPoint);
}

void SimDesktop::pressKeys(const std::vector<Key>& chord)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    const std::string name = chordName(chord);
    record("pressKeys", m_foreground, {}, name);
    SimWindow* w = find(m_foreground);
    if (!w || !takesInput(*w))
        return;
    key(*w, name);
}

void SimDesktop::backgroundKeys(WindowId id, const std::vector<Key>& chord)
{
    std::lock_guard lock(m_mutex);
    readPastes(true);
    const std::string name = chordName(chord);
    record("backgroundKeys", id, {}, name);
    if (SimWindow* w = find(id); w && takesInput(*w))
        key(*w, name);
}

void SimDesktop::setSendKeys(const std::string& client, const std::vector<Key>& chord)
{
    std::lock_guard lock(m_mutex);
    (client == kQq ? m_qqSendKeys : m_weChatSendKeys) = chordName(chord);
}

void SimDesktop::key(SimWindow& w, const std::string& name)
{
    const std::string& sendKeys = w.kind == Kind::QqChat ? m_qqSendKeys : m_weChatSendKeys;
    if (name == "Control+V") {
        pasteKey(w.info.id, false);
    } else if (name == "Control+A") {
        w.allSelected = w.focus != Focus::None;
    } else if (name == sendKeys) {
        enter(w);
    } else if ((name == "Enter" || name == "Control+Enter" || name == "Shift+Enter") &&
               w.focus == Focus::Input) {
        // Not the send key: a line break in the box.
        if (w.allSelected)
            w.draft.clear();
        w.allSelected = false;
        if (!w.draft.empty() && !w.draft.back().picture)
            w.draft.back().value += "\r\n";
        else
            w.draft.push_back({false, "\r\n"});
    } else if (name == "Backspace") {
        backspace(w);
    } else if (name == "Delete" && w.allSelected) {
        backspace(w);
    }
}

SimDesktop::SimWindow* SimDesktop::find(WindowId id)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(),
                           [&](const SimWindow& w) { return w.info.id == id && !goneLocked(w); });
    return it == m_windows.end() ? nullptr : &*it;
}

const SimDesktop::SimWindow* SimDesktop::find(WindowId id) const
{
    return const_cast<SimDesktop*>(this)->find(id);
}

void SimDesktop::record(const std::string& action, WindowId id, Point point, const std::string& detail)
{
    m_inputs.push_back({m_clock.nowMillis(), action, id, point, detail});
}

void SimDesktop::raise(WindowId id)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(),
                           [id](const SimWindow& w) { return w.info.id == id; });
    if (it != m_windows.end())
        std::rotate(m_windows.begin(), it, it + 1);
}

bool SimDesktop::hits(Point p, Point control)
{
    return std::abs(p.x - control.x) <= kTolerance.x && std::abs(p.y - control.y) <= kTolerance.y;
}

bool SimDesktop::takesInput(const SimWindow& w)
{
    return w.kind == Kind::QqChat || w.kind == Kind::WeChatMain || w.kind == Kind::WeChatChat;
}

void SimDesktop::click(SimWindow& w, Point clicked)
{
    const Point p{clicked.x - w.layoutShift.x, clicked.y - w.layoutShift.y};
    const int width = w.info.client.width;
    const int height = w.info.client.height;
    const Point input{width - 200, height - 80};
    const Point sendButton{width - 50, height - 25};
    w.allSelected = false;
    switch (w.kind) {
    case Kind::Plain:
    case Kind::QqMerged:
        return;
    case Kind::QqChat:
        w.focus = hits(p, {300, height - 80}) ? Focus::Input : Focus::None;
        return;
    case Kind::WeChatMain:
        if (hits(p, {200, 30})) {
            w.focus = Focus::Search;
            return;
        }
        if (hits(p, {150, 125})) {
            auto group = std::find_if(w.groups.begin(), w.groups.end(), [&](const std::string& g) {
                return !w.search.empty() && g.find(w.search) != std::string::npos;
            });
            if (group != w.groups.end() && *group != w.chat) {
                w.chat = *group;
                w.draft.clear();
            }
            if (group != w.groups.end())
                w.search.clear();
            w.focus = Focus::None;
            return;
        }
        break;
    case Kind::WeChatChat:
        break;
    }
    const bool chatOpen = w.kind == Kind::WeChatChat || !w.chat.empty();
    if (chatOpen && hits(p, sendButton)) {
        send(w);
        return;
    }
    w.focus = chatOpen && hits(p, input) ? Focus::Input : Focus::None;
}

void SimDesktop::pasteKey(WindowId id, bool clear)
{
    if (find(id))
        m_pendingPastes.push_back({id, m_clock.nowMillis() + kClipboardReadDelayMs, clear});
}

void SimDesktop::readPastes(bool every)
{
    const std::int64_t now = m_clock.nowMillis();
    std::vector<PendingPaste> waiting;
    for (const PendingPaste& pending : m_pendingPastes) {
        if (!every && pending.due > now) {
            waiting.push_back(pending);
            continue;
        }
        if (SimWindow* w = find(pending.window)) {
            paste(*w);
            if (pending.clear)
                w->allSelected = false;
        }
    }
    m_pendingPastes = std::move(waiting);
}

void SimDesktop::paste(SimWindow& w)
{
    if (w.focus == Focus::Search) {
        if (w.allSelected)
            w.search.clear();
        w.search += m_clipboard.text().value_or("");
        m_clipboard.noteRead();
    } else if (w.focus == Focus::Input) {
        m_clipboard.noteRead();
        if (w.allSelected)
            w.draft.clear();
        for (Part& part : clipboardParts()) {
            if (part.picture && !m_pictureFolder.empty())
                part.value = keepPicture(part.value);
            if (!part.picture && !w.draft.empty() && !w.draft.back().picture)
                w.draft.back().value += part.value;
            else
                w.draft.push_back(std::move(part));
        }
    }
    w.allSelected = false;
}

std::string SimDesktop::keepPicture(const std::string& path)
{
    const std::filesystem::path copy = m_pictureFolder / (std::to_string(++m_keptPictures) +
                                                          std::filesystem::path(path).extension().string());
    std::error_code ec;
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? path : copy.string();
}

std::vector<SimDesktop::Part> SimDesktop::clipboardParts() const
{
    std::vector<Part> parts;
    if (auto html = m_clipboard.html(); html && m_htmlPictures) {
        const std::vector<Piece> pieces = parseHtml(*html);
        if (std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.picture; })) {
            for (const Piece& piece : pieces)
                parts.push_back({piece.picture, piece.value});
            return parts;
        }
    }
    if (m_clipboard.image()) {
        // A web view takes the picture beside the text of the HTML it cannot show pictures of.
        parts.push_back({true, m_clipboard.imagePath().value_or("")});
        if (auto text = m_clipboard.text(); text && !blank(*text))
            parts.push_back({false, *text});
    } else if (auto text = m_clipboard.text(); text && !text->empty()) {
        parts.push_back({false, *text});
    }
    return parts;
}

void SimDesktop::enter(SimWindow& w)
{
    if (w.focus == Focus::Input)
        send(w);
}

void SimDesktop::backspace(SimWindow& w)
{
    if (w.focus == Focus::Search) {
        if (w.allSelected)
            w.search.clear();
        else
            popLastChar(w.search);
    } else if (w.focus == Focus::Input && !w.draft.empty()) {
        if (w.allSelected) {
            w.draft.clear();
        } else if (w.draft.back().picture) {
            w.draft.pop_back();
        } else {
            popLastChar(w.draft.back().value);
            if (w.draft.back().value.empty())
                w.draft.pop_back();
        }
    }
    w.allSelected = false;
}

void SimDesktop::send(SimWindow& w)
{
    if (w.draft.empty())
        return;
    SimMessage message;
    message.client = (w.kind == Kind::QqChat) ? kQq : kWeChat;
    message.group = (w.kind == Kind::WeChatMain) ? w.chat : w.info.title;
    message.at = m_clock.nowMillis();
    for (const Part& part : w.draft) {
        if (part.picture)
            message.pictures.push_back(part.value);
        else
            message.text += part.value;
    }
    m_delivered.push_back(std::move(message));
    w.draft.clear();
}

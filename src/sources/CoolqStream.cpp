#include "sources/CoolqStream.h"

#include "settings/FastGbk.h"
#include "text/TextUtil.h"

#include <array>

namespace {

enum class Marker { None, Greeting, ListTag, Record };

struct MarkerBytes {
    Marker marker;
    std::string bytes; // GBK
};

const std::array<MarkerBytes, 3>& markers()
{
    static const std::array<MarkerBytes, 3> all = {{
        {Marker::Greeting, TextUtil::utf8ToGbk("已经成功连接到服务器！")},
        {Marker::ListTag, TextUtil::utf8ToGbk("群列表diao")},
        {Marker::Record, TextUtil::utf8ToGbk("发送时间[")},
    }};
    return all;
}

const std::string& listTag()
{
    return markers()[1].bytes;
}

// Looked up for every byte: a table of the markers' first bytes.
bool mayStartMarker(unsigned char c)
{
    static const std::array<bool, 256> firstBytes = [] {
        std::array<bool, 256> table{};
        for (const MarkerBytes& m : markers()) {
            table[static_cast<unsigned char>(m.bytes.front())] = true;
        }
        return table;
    }();
    return firstBytes[c];
}

struct Match {
    Marker marker = Marker::None;
    bool partial = false; // the buffer ends inside what may still become a marker
};

Match matchAt(std::string_view buffer, std::size_t at)
{
    const std::string_view rest = buffer.substr(at);
    for (const MarkerBytes& m : markers()) {
        if (rest.starts_with(m.bytes)) {
            return {m.marker, false};
        }
    }
    for (const MarkerBytes& m : markers()) {
        if (rest.size() < m.bytes.size() && std::string_view(m.bytes).starts_with(rest)) {
            return {Marker::None, true};
        }
    }
    return {};
}

// The length of the GBK (GB18030) character at i; 0 when the buffer ends inside it. A byte that
// cannot start or continue a character counts as one byte and sets invalid.
std::size_t charLength(std::string_view buffer, std::size_t i, bool& invalid)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(buffer[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    if (lead == 0x80 || lead == 0xFF) {
        invalid = true;
        return 1;
    }
    if (i + 1 >= buffer.size()) {
        return 0;
    }
    const unsigned char second = byte(i + 1);
    if (second >= 0x30 && second <= 0x39) {
        if (i + 3 >= buffer.size()) {
            return 0;
        }
        const unsigned char third = byte(i + 2);
        const unsigned char fourth = byte(i + 3);
        if (third < 0x81 || third == 0xFF || fourth < 0x30 || fourth > 0x39) {
            invalid = true;
            return 1;
        }
        return 4;
    }
    if (second < 0x40 || second == 0x7F || second == 0xFF) {
        invalid = true;
        return 1;
    }
    return 2;
}

} // namespace

void CoolqStream::feed(std::string_view bytes, Output& out)
{
    m_buffer.append(bytes);
    while (m_head < m_buffer.size()) {
        const bool progressed = m_open == Open::None ? startMessage(out) : finishMessage(out);
        if (!progressed) {
            break;
        }
    }
    if (m_open != Open::None && m_buffer.size() - m_head > kMaxMessageBytes) {
        // Its rest is dropped as it comes, up to the next message.
        out.problems.push_back(Problem::TooLong);
        m_discarding = true;
        m_head += m_scanned;
        m_open = Open::None;
        m_scanned = 0;
        m_invalid = false;
    }
    compact();
}

void CoolqStream::compact()
{
    m_buffer.erase(0, m_head);
    m_head = 0;
}

bool CoolqStream::startMessage(Output& out)
{
    const std::string_view buffer = rest();
    const Match match = matchAt(buffer, 0);
    switch (match.marker) {
    case Marker::Greeting:
        m_discarding = false;
        out.messages.push_back({Kind::Greeting, FastGbk::toUtf8(markers()[0].bytes)});
        m_head += markers()[0].bytes.size();
        return true;
    case Marker::ListTag:
    case Marker::Record:
        m_discarding = false;
        m_open = match.marker == Marker::ListTag ? Open::GroupList : Open::Record;
        m_scanned = match.marker == Marker::ListTag ? listTag().size() : markers()[2].bytes.size();
        m_invalid = false;
        return true;
    case Marker::None:
        break;
    }
    if (match.partial) {
        return false;
    }
    std::size_t next = 1;
    while (next < buffer.size()) {
        if (mayStartMarker(static_cast<unsigned char>(buffer[next]))) {
            const Match later = matchAt(buffer, next);
            if (later.marker != Marker::None || later.partial) {
                break;
            }
        }
        ++next;
    }
    dropGarbage(next, out);
    return true;
}

bool CoolqStream::finishMessage(Output& out)
{
    const std::string_view buffer = rest();
    std::size_t i = m_scanned;
    while (i < buffer.size()) {
        if (mayStartMarker(static_cast<unsigned char>(buffer[i]))) {
            const Match match = matchAt(buffer, i);
            if (match.partial) {
                m_scanned = i;
                return false;
            }
            if (match.marker == Marker::ListTag && m_open == Open::GroupList) {
                emit(i + listTag().size(), out);
                return true;
            }
            if (match.marker != Marker::None) {
                emit(i, out);
                return true;
            }
        }
        const std::size_t length = charLength(buffer, i, m_invalid);
        if (length == 0) {
            break;
        }
        i += length;
    }
    m_scanned = i;
    return false;
}

void CoolqStream::flush(Output& out)
{
    const std::string_view buffer = rest();
    if (m_open != Open::None) {
        std::size_t i = m_scanned;
        while (i < buffer.size()) {
            const std::size_t length = charLength(buffer, i, m_invalid);
            if (length == 0) {
                m_invalid = true; // cut inside a character
                break;
            }
            i += length;
        }
        emit(buffer.size(), out);
    } else if (!buffer.empty()) {
        dropGarbage(buffer.size(), out);
    }
    m_discarding = false;
    compact();
}

void CoolqStream::emit(std::size_t length, Output& out)
{
    if (m_invalid) {
        out.problems.push_back(Problem::BadEncoding);
    } else {
        out.messages.push_back({m_open == Open::GroupList ? Kind::GroupList : Kind::Record,
                                FastGbk::toUtf8(rest().substr(0, length))});
    }
    m_head += length;
    m_open = Open::None;
    m_scanned = 0;
    m_invalid = false;
}

void CoolqStream::dropGarbage(std::size_t length, Output& out)
{
    if (!m_discarding) {
        out.problems.push_back(Problem::Garbage);
        m_discarding = true;
    }
    m_head += length;
}

#include "sources/CoolqStream.h"

#include <charconv>

namespace {

bool knownType(char c)
{
    using Type = CoolqStream::Type;
    for (const Type type :
         {Type::Hello, Type::Auth, Type::Welcome, Type::Record, Type::Ack, Type::Groups, Type::Command}) {
        if (c == static_cast<char>(type)) {
            return true;
        }
    }
    return false;
}

// A decimal number taking the whole field: no sign, no blanks, no leading "+".
bool number(std::string_view field, std::uint64_t& value)
{
    if (field.empty() || field.size() > 20) {
        return false;
    }
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

} // namespace

std::string CoolqStream::encode(Type type, std::uint64_t number, std::string_view payload)
{
    std::string frame;
    frame.reserve(payload.size() + 32);
    frame += static_cast<char>(type);
    frame += ' ';
    frame += std::to_string(number);
    frame += ' ';
    frame += std::to_string(payload.size());
    frame += '\n';
    frame.append(payload);
    return frame;
}

void CoolqStream::feed(std::string_view bytes, std::vector<Frame>& out)
{
    if (m_fault != Fault::None) {
        return;
    }
    m_buffer.append(bytes);
    std::size_t at = 0;
    while (true) {
        if (!m_inPayload) {
            m_buffer.erase(0, at);
            at = 0;
            if (!readHeader()) {
                break;
            }
        }
        if (m_buffer.size() - at < m_length) {
            break;
        }
        m_frame.payload.assign(m_buffer, at, m_length);
        at += m_length;
        m_inPayload = false;
        out.push_back(std::move(m_frame));
        m_frame = Frame{Type::Hello, 0, {}};
    }
    if (m_fault != Fault::None) {
        m_buffer.clear();
        m_buffer.shrink_to_fit();
    }
}

bool CoolqStream::readHeader()
{
    const std::size_t end = m_buffer.find('\n');
    if (end == std::string::npos) {
        if (m_buffer.size() >= kMaxHeaderBytes || (!m_buffer.empty() && !knownType(m_buffer[0])) ||
            (m_buffer.size() > 1 && m_buffer[1] != ' ')) {
            m_fault = Fault::BadHeader;
        }
        return false;
    }
    const std::string_view header = std::string_view(m_buffer).substr(0, end);
    const std::size_t space = header.find(' ', 2);
    std::uint64_t length = 0;
    if (end > kMaxHeaderBytes || header.size() < 5 || !knownType(header[0]) || header[1] != ' ' ||
        space == std::string_view::npos || !number(header.substr(2, space - 2), m_frame.number) ||
        !number(header.substr(space + 1), length)) {
        m_fault = Fault::BadHeader;
        return false;
    }
    if (length > kMaxPayloadBytes) {
        m_fault = Fault::TooLong;
        return false;
    }
    m_frame.type = static_cast<Type>(header[0]);
    m_length = static_cast<std::size_t>(length);
    m_buffer.erase(0, end + 1);
    m_inPayload = true;
    return true;
}

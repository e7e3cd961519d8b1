#include "text/JsonValue.h"

#include <cstdint>

namespace {

const JsonValue& nullValue()
{
    static const JsonValue value;
    return value;
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

// Reads one value at a time from the text; every step checks what is left.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    bool document(JsonValue& out) { return value(out, 0) && (skipSpace(), m_at == m_text.size()); }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    bool literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    bool value(JsonValue& out, int depth)
    {
        if (depth > JsonValue::kMaxDepth) {
            return false;
        }
        skipSpace();
        if (m_at >= m_text.size()) {
            return false;
        }
        switch (m_text[m_at]) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.m_type = JsonValue::Type::String;
            return string(out.m_scalar);
        case 't':
            out.m_type = JsonValue::Type::Bool;
            out.m_scalar = "true";
            return literal("true");
        case 'f':
            out.m_type = JsonValue::Type::Bool;
            out.m_scalar = "false";
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number(out);
        }
    }

    bool object(JsonValue& out, int depth)
    {
        out.m_type = JsonValue::Type::Object;
        ++m_at; // {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        while (true) {
            skipSpace();
            std::string name;
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !string(name)) {
                return false;
            }
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != ':') {
                return false;
            }
            ++m_at;
            JsonValue member;
            if (!value(member, depth + 1)) {
                return false;
            }
            out.m_members.emplace_back(std::move(name), std::move(member));
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    bool array(JsonValue& out, int depth)
    {
        out.m_type = JsonValue::Type::Array;
        ++m_at; // [
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        while (true) {
            JsonValue item;
            if (!value(item, depth + 1)) {
                return false;
            }
            out.m_items.push_back(std::move(item));
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == ']') {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    bool hex4(std::uint32_t& code)
    {
        if (m_text.size() - m_at < 4) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool escape(std::string& out)
    {
        if (m_at >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_at++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code)) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate takes its low half with it; alone it stands for nothing.
            std::uint32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, code);
        return true;
    }

    bool string(std::string& out)
    {
        ++m_at; // "
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return true;
            }
            if (c == '\\') {
                if (!escape(out)) {
                    return false;
                }
            } else if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            } else {
                out += c;
            }
        }
        return false;
    }

    bool digits()
    {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            ++m_at;
        }
        return m_at > start;
    }

    bool number(JsonValue& out)
    {
        const std::size_t start = m_at;
        if (m_text[m_at] == '-') {
            ++m_at;
        }
        if (!digits()) {
            return false;
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!digits()) {
                return false;
            }
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
                ++m_at;
            }
            if (!digits()) {
                return false;
            }
        }
        out.m_type = JsonValue::Type::Number;
        out.m_scalar = std::string(m_text.substr(start, m_at - start));
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::optional<JsonValue> JsonValue::parse(std::string_view text)
{
    JsonValue value;
    JsonReader reader(text);
    if (!reader.document(value)) {
        return std::nullopt;
    }
    return value;
}

const JsonValue& JsonValue::operator[](std::string_view name) const
{
    for (const auto& [key, value] : m_members) {
        if (key == name) {
            return value;
        }
    }
    return nullValue();
}

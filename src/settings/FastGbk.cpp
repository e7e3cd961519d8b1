#include "settings/FastGbk.h"

#include "text/TextUtil.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FastGbk {
namespace {

constexpr unsigned kLeadFirst = 0x81;
constexpr unsigned kLeadCount = 0xFE - kLeadFirst + 1;
constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailCount = 0xFE - kTrailFirst + 1;

// One two-byte GBK character as UTF-8: up to three bytes and their count (0: not cached).
struct Utf8Char {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
};

class DecodeTable {
public:
    DecodeTable()
    {
        for (unsigned lead = 0; lead < kLeadCount; ++lead) {
            for (unsigned trail = 0; trail < kTrailCount; ++trail) {
                const char pair[2] = {static_cast<char>(kLeadFirst + lead),
                                      static_cast<char>(kTrailFirst + trail)};
                const std::string utf8 = TextUtil::gbkToUtf8(std::string_view(pair, 2));
                // A single character of two or three UTF-8 bytes, and not the replacement mark.
                if ((utf8.size() == 2 || utf8.size() == 3) && utf8 != "\xEF\xBF\xBD" &&
                    TextUtil::splitChars(utf8).size() == 1) {
                    Utf8Char& c = m_chars[lead * kTrailCount + trail];
                    std::memcpy(c.bytes.data(), utf8.data(), utf8.size());
                    c.size = static_cast<std::uint8_t>(utf8.size());
                }
            }
        }
    }

    const Utf8Char* find(unsigned char lead, unsigned char trail) const
    {
        if (lead < kLeadFirst || lead >= kLeadFirst + kLeadCount || trail < kTrailFirst ||
            trail >= kTrailFirst + kTrailCount) {
            return nullptr;
        }
        const Utf8Char& c = m_chars[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
        return c.size ? &c : nullptr;
    }

private:
    std::array<Utf8Char, kLeadCount * kTrailCount> m_chars{};
};

const DecodeTable& decodeTable()
{
    static const auto table = std::make_unique<const DecodeTable>();
    return *table;
}

// Length of the leading run of ASCII bytes, eight at a time.
std::size_t asciiRun(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) {
            break;
        }
    }
    while (i < n && p[i] < 0x80) {
        ++i;
    }
    return i;
}

bool isAscii(std::string_view s)
{
    return asciiRun(reinterpret_cast<const unsigned char*>(s.data()), s.size()) == s.size();
}

} // namespace

std::string toUtf8(std::string_view gbk)
{
    const auto* in = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t size = gbk.size();
    if (asciiRun(in, size) == size) {
        return std::string(gbk);
    }
    std::size_t i = 0;
    const DecodeTable& table = decodeTable();
    std::string out(size / 2 * 3 + 1, '\0');
    char* o = out.data();
    while (i < size) {
        const std::size_t run = asciiRun(in + i, size - i);
        std::memcpy(o, in + i, run);
        o += run;
        i += run;
        while (i < size && in[i] >= 0x80) {
            const Utf8Char* c = i + 1 < size ? table.find(in[i], in[i + 1]) : nullptr;
            if (!c) {
                return TextUtil::gbkToUtf8(gbk);
            }
            std::memcpy(o, c->bytes.data(), 3);
            o += c->size;
            i += 2;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    return isAscii(utf8) ? std::string(utf8) : TextUtil::utf8ToGbk(utf8);
}

} // namespace FastGbk

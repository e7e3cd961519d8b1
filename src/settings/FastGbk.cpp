#include "settings/FastGbk.h"

#include "text/TextUtil.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FastGbk {
namespace {

// The packed table entries are stored with one memcpy.
static_assert(std::endian::native == std::endian::little);

constexpr unsigned kLeadFirst = 0x81;
constexpr unsigned kLeadLast = 0xFE;
constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailLast = 0xFE;

// Every two-byte GBK character as UTF-8, indexed by lead << 8 | trail: up to three bytes in the
// low bytes (little-endian order) and their count in the top byte; 0 where the table has nothing.
// Indexing all 65 536 pairs keeps range checks out of the inner loop.
class DecodeTable {
public:
    DecodeTable()
    {
        for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
            for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::string utf8 = TextUtil::gbkToUtf8(std::string_view(pair, 2));
                // A single character of two or three UTF-8 bytes, and not the replacement mark.
                if ((utf8.size() == 2 || utf8.size() == 3) && utf8 != "\xEF\xBF\xBD" &&
                    TextUtil::splitChars(utf8).size() == 1) {
                    std::uint32_t packed = static_cast<std::uint32_t>(utf8.size()) << 24;
                    for (std::size_t i = 0; i < utf8.size(); ++i) {
                        packed |= std::uint32_t{static_cast<unsigned char>(utf8[i])} << (8 * i);
                    }
                    m_chars[lead << 8 | trail] = packed;
                }
            }
        }
    }

    std::uint32_t find(unsigned char lead, unsigned char trail) const { return m_chars[lead << 8 | trail]; }

private:
    std::array<std::uint32_t, 256 * 256> m_chars{};
};

const DecodeTable& decodeTable()
{
    static const auto table = std::make_unique<const DecodeTable>();
    return *table;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Length of the leading run of ASCII bytes, eight at a time.
std::size_t asciiRun(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & kHighBits) {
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

std::size_t utf8Room(std::size_t gbkSize)
{
    // Two bytes become at most three; each character is stored with one byte to spare.
    return gbkSize + gbkSize / 2 + 2;
}

char* toUtf8At(std::string_view gbk, char* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t size = gbk.size();
    const DecodeTable& table = decodeTable();
    std::size_t i = 0;
    while (i < size) {
        // ASCII eight bytes at a time, then byte by byte up to the next character.
        for (std::uint64_t word; i + 8 <= size; i += 8, out += 8) {
            std::memcpy(&word, in + i, 8);
            if (word & kHighBits) {
                break;
            }
            std::memcpy(out, &word, 8);
        }
        for (; i < size && in[i] < 0x80; ++i) {
            *out++ = static_cast<char>(in[i]);
        }
        while (i < size && in[i] >= 0x80) {
            const std::uint32_t c = i + 1 < size ? table.find(in[i], in[i + 1]) : 0;
            if (c == 0) {
                return nullptr;
            }
            std::memcpy(out, &c, 4);
            out += c >> 24;
            i += 2;
        }
    }
    return out;
}

std::string toUtf8(std::string_view gbk)
{
    if (isAscii(gbk)) {
        return std::string(gbk);
    }
    std::string out(utf8Room(gbk.size()), '\0');
    const char* end = toUtf8At(gbk, out.data());
    if (!end) {
        return TextUtil::gbkToUtf8(gbk);
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    return isAscii(utf8) ? std::string(utf8) : TextUtil::utf8ToGbk(utf8);
}

} // namespace FastGbk

#include "platform/sim/PictureCheck.h"

#include <array>
#include <cstdint>

namespace {

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

std::uint32_t crc32(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool png(std::string_view b)
{
    std::size_t at = 8;
    bool header = false;
    bool data = false;
    while (at + 12 <= b.size()) {
        const std::uint32_t length = bigEndian(b, at, 4);
        if (length > b.size() - at - 12)
            return false;
        const std::string_view type = b.substr(at + 4, 4);
        if (crc32(b.substr(at + 4, 4 + length)) != bigEndian(b, at + 8 + length, 4))
            return false;
        if (!header) {
            if (type != "IHDR" || length != 13 || bigEndian(b, at + 8, 4) == 0 ||
                bigEndian(b, at + 12, 4) == 0)
                return false;
            header = true;
        }
        data = data || type == "IDAT";
        if (type == "IEND")
            return data;
        at += 12 + length;
    }
    return false;
}

bool jpeg(std::string_view b)
{
    std::size_t at = 2;
    bool frame = false;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF)
            return false;
        const auto marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const std::uint32_t length = bigEndian(b, at + 2, 2);
        if (length < 2 || at + 2 + length > b.size())
            return false;
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 8 || bigEndian(b, at + 5, 2) == 0 || bigEndian(b, at + 7, 2) == 0)
                return false;
            frame = true;
        }
        if (marker == 0xDA) // start of scan: the picture data follows
            return frame && at + 2 + length < b.size();
        at += 2 + length;
    }
    return false;
}

bool gif(std::string_view b)
{
    if (b.size() < 13 || littleEndian(b, 6, 2) == 0 || littleEndian(b, 8, 2) == 0)
        return false;
    const auto flags = static_cast<unsigned char>(b[10]);
    std::size_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
    // Extensions may come first; the first image descriptor decides.
    while (at < b.size()) {
        const auto block = static_cast<unsigned char>(b[at]);
        if (block == 0x2C)
            return at + 10 <= b.size();
        if (block != 0x21 || at + 2 > b.size())
            return false;
        at += 2;
        while (at < b.size() && b[at] != 0)
            at += 1 + static_cast<unsigned char>(b[at]);
        ++at;
    }
    return false;
}

bool bmp(std::string_view b)
{
    if (b.size() < 26)
        return false;
    const std::uint32_t pixels = littleEndian(b, 10, 4);
    const std::uint32_t headerSize = littleEndian(b, 14, 4);
    const bool sized = headerSize == 12
                           ? littleEndian(b, 18, 2) != 0 && littleEndian(b, 20, 2) != 0
                           : b.size() >= 26 && littleEndian(b, 18, 4) != 0 && littleEndian(b, 22, 4) != 0;
    return headerSize >= 12 && 14 + headerSize <= b.size() && pixels < b.size() && sized;
}

bool webp(std::string_view b)
{
    if (b.size() < 20 || b.substr(8, 4) != "WEBP")
        return false;
    const std::string_view kind = b.substr(12, 4);
    return littleEndian(b, 4, 4) + 8 <= b.size() && (kind == "VP8 " || kind == "VP8L" || kind == "VP8X");
}

} // namespace

bool PictureCheck::decodes(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        return png(bytes);
    if (bytes.starts_with("\xFF\xD8"))
        return jpeg(bytes);
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return gif(bytes);
    if (bytes.starts_with("BM"))
        return bmp(bytes);
    if (bytes.starts_with("RIFF"))
        return webp(bytes);
    return false;
}

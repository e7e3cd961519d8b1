#include "affiliate/LinkResolver.h"

#include <array>
#include <span>

namespace {

// Removed in this order: each removal can only expose an "id=" that belongs to the item.
constexpr std::array<std::string_view, 10> kScanKeys{"kid", "suid", "pid",     "pvid",       "skuId",
                                                     "_id", "ttid", "trackid", "tbkShareId", "shareid"};
constexpr std::array<std::string_view, 7> kPoolKeys{"kid", "suid", "pid", "pvid", "skuId", "_id", "trackid"};

constexpr std::size_t kIdWindow = 13;

// One left-to-right pass; what the removal joins together is not searched again.
std::string removeAll(std::string_view text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit = text.find(what); hit != std::string_view::npos; hit = text.find(what, pos)) {
        out.append(text.substr(pos, hit - pos));
        pos = hit + what.size();
    }
    out.append(text.substr(pos));
    return out;
}

// The first n characters (code points) of a UTF-8 text.
std::string_view firstChars(std::string_view text, std::size_t n)
{
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < text.size() && count < n; ++count) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
            ++pos;
        }
    }
    return text.substr(0, pos);
}

} // namespace

std::string LinkResolver::itemIdFromItemUrl(std::string_view url, std::size_t minDigits, IdKeys keys)
{
    const std::span<const std::string_view> removals =
        keys == IdKeys::Scan ? std::span<const std::string_view>(kScanKeys) : std::span(kPoolKeys);
    std::string text(url);
    for (const std::string_view key : removals) {
        text = removeAll(text, key);
    }
    const std::size_t last = text.rfind("id=");
    if (last == std::string::npos) {
        return {};
    }
    std::string digits;
    for (const char c : firstChars(std::string_view(text).substr(last + 3), kIdWindow)) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    return digits.size() >= minDigits ? digits : std::string();
}

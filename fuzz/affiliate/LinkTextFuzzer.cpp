#include "affiliate/AffiliateConverter.h"
#include "affiliate/AuthorizationStore.h"
#include "affiliate/LinkResolver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool onlyDigits(std::string_view text)
{
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A letter, then letters, digits, dashes and underscores, with a digit among them.
bool upgradedId(std::string_view text)
{
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return !text.empty() && text.size() <= 64 && kLetters.find(text[0]) != std::string_view::npos &&
           text.find_first_of("0123456789") != std::string_view::npos &&
           text.find_first_not_of("0123456789-_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
               std::string_view::npos;
}

} // namespace

// The pieces read out of links, deal texts and the services' answers: an item id is digits only,
// at most the 13 looked at, or an upgraded id (letters, digits, dashes) of at most 64, and never
// shorter than asked for; an activity id holds neither "&" nor
// "="; the deal-text helpers, the failure classifier and the stored authorization date take any
// bytes (a stored date of any size gives an age or nothing, without overflowing).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto keys : {LinkResolver::IdKeys::Scan, LinkResolver::IdKeys::Pool}) {
        for (const std::size_t minDigits : {std::size_t{1}, std::size_t{10}}) {
            const std::string id = LinkResolver::itemIdFromItemUrl(input, minDigits, keys);
            check((onlyDigits(id) && id.size() <= 13) || upgradedId(id));
            check(id.empty() || id.size() >= minDigits);
        }
    }
    const std::string activity = LinkResolver::activityIdFromUrl(input);
    check(activity.find_first_of("&=") == std::string::npos);
    (void)LinkResolver::titleLine(input);
    (void)LinkResolver::stripLinkLines(input);
    (void)AffiliateConverter::classifyFailure(input);
    (void)AffiliateConverter::posterAmount(input);
    const LocalDateTime today{.year = 2026, .month = 12, .day = 15};
    (void)AuthorizationStore::ageInDays(input, today);
    return 0;
}

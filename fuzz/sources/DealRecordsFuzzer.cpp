#include "sources/DealRecord.h"
#include "sources/DecimalText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// A plain decimal: an optional "-", digits, and at most two decimals, none of them a trailing 0.
bool plainDecimal(std::string_view text)
{
    if (text.starts_with('-')) {
        text.remove_prefix(1);
        check(text != "0");
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    check(!whole.empty() && whole.find_first_not_of("0123456789") == std::string_view::npos);
    check(whole.size() == 1 || whole.front() != '0');
    if (point == std::string_view::npos) {
        return true;
    }
    const std::string_view fraction = text.substr(point + 1);
    return !fraction.empty() && fraction.size() <= 2 && fraction.back() != '0' &&
           fraction.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value in millionths when the text is a short decimal that int64 arithmetic holds exactly.
std::optional<long long> micros(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i++] == '-';
    }
    long long whole = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits < 9) {
            whole = whole * 10 + (text[i] - '0');
        }
    }
    long long fraction = 0;
    int places = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++places) {
            if (places < 6) {
                fraction = fraction * 10 + (text[i] - '0');
            }
        }
    }
    if (digits > 9 || places > 6) {
        return std::nullopt;
    }
    for (int p = places; p < 6; ++p) {
        fraction *= 10;
    }
    const long long value = whole * 1'000'000 + fraction;
    return negative ? -value : value;
}

std::string centsText(long long cents)
{
    const bool negative = cents < 0;
    const long long magnitude = negative ? -cents : cents;
    std::string out = (negative && magnitude != 0 ? "-" : "") + std::to_string(magnitude / 100);
    const long long rest = magnitude % 100;
    if (rest != 0) {
        out += '.';
        out += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) {
            out += static_cast<char>('0' + rest % 10);
        }
    }
    return out;
}

} // namespace

// Input: a deal-service answer. Every record's values hold no double quote; the shown price is a
// plain decimal, independent of the order of its terms, and for short numbers equal to exact
// integer arithmetic rounded half away from zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    (void)DealRecord::totalPages(answer);
    for (const DealRecord& record : DealRecord::cutAll(answer)) {
        for (const std::string* value : {&record.itemId, &record.title, &record.picture, &record.afterCoupon,
                                         &record.couponValue, &record.couponLink, &record.promotionCopy}) {
            check(value->find('"') == std::string::npos);
        }
        const std::string shown = record.shownPrice();
        check(plainDecimal(shown));
        check(shown == DecimalText::sumRounded(record.couponValue, record.afterCoupon));
        const auto a = micros(record.afterCoupon);
        const auto b = micros(record.couponValue);
        if (a && b) {
            const long long sum = *a + *b;
            const long long cents = (sum >= 0 ? sum + 5'000 : sum - 5'000) / 10'000;
            check(shown == centsText(cents));
        }
        const std::string url = record.pictureUrl();
        check(url.empty() == record.picture.empty());
        check(url.empty() || url.find("http") != std::string::npos);
        const std::string text = record.poolText("item.taobao.com");
        check(text.starts_with(record.title));
        check(text.find("/item.htm?id=" + record.itemId) != std::string::npos);
    }
    return 0;
}

#pragma once

#include <string>
#include <string_view>
#include <vector>

// One product of a deal-service answer. The answer is not parsed as JSON: records are cut out
// between fixed markers, as the service's format promises (one space after each colon, "pid"
// first in a record, no "}" and no escaped quote inside a value).
struct DealRecord {
    std::string itemId;        // "shangpinyuanID"
    std::string title;         // "zhubiaoti"
    std::string picture;       // "tupiandizhi", possibly scheme-relative
    std::string onSalePrice;   // "zaishoujia": read, the shown price is recomputed
    std::string afterCoupon;   // "zhehoujia"
    std::string couponValue;   // "quanjia"
    std::string couponLink;    // "quanlianjie"
    std::string promotionCopy; // "tuiguangwenan"
    std::string kind;          // "leixing": read, not used

    // Every record of an answer, in order: after "\/" became "/", each runs from an occurrence of
    // "pid" to the next "}".
    static std::vector<DealRecord> cutAll(std::string_view answer);
    // The page count after "total-page": " (its leading integer); 0 when absent.
    static int totalPages(std::string_view answer);

    // The picture with a scheme: a URL without "http" anywhere gets "https:" before its leading
    // "//" (scheme-relative), or "https://" before it when it has none. An empty picture stays
    // empty.
    std::string pictureUrl() const;
    // After-coupon price plus coupon value, in exact decimal, two places at most ("19.9").
    std::string shownPrice() const;
    // The pool entry's text; itemHost is the Taobao item-page host of the product link.
    std::string poolText(std::string_view itemHost) const;
};

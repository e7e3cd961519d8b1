#include "sources/DealRecord.h"

#include "sources/DecimalText.h"
#include "text/TextUtil.h"

#include <charconv>
#include <cstddef>

namespace {

// The value of "key": "value" within a record: up to the next double quote.
std::string value(std::string_view record, std::string_view key)
{
    std::string marker = "\"";
    marker.append(key).append("\": \"");
    return TextUtil::between(record, marker, "\"");
}

DealRecord readRecord(std::string_view record)
{
    DealRecord r;
    r.itemId = value(record, "shangpinyuanID");
    r.title = value(record, "zhubiaoti");
    r.picture = value(record, "tupiandizhi");
    r.onSalePrice = value(record, "zaishoujia");
    r.afterCoupon = value(record, "zhehoujia");
    r.couponValue = value(record, "quanjia");
    r.couponLink = value(record, "quanlianjie");
    r.promotionCopy = value(record, "tuiguangwenan");
    r.kind = value(record, "leixing");
    return r;
}

} // namespace

std::vector<DealRecord> DealRecord::cutAll(std::string_view answer)
{
    const std::string text = TextUtil::replaceAll(answer, "\\/", "/");
    std::vector<DealRecord> records;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = text.find("pid", pos);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = text.find('}', start);
        if (end == std::string::npos) {
            break; // a record cut short is no record
        }
        records.push_back(readRecord(TextUtil::trim(std::string_view(text).substr(start, end - start))));
        pos = end;
    }
    return records;
}

int DealRecord::totalPages(std::string_view answer)
{
    constexpr std::string_view kMarker = "total-page\": ";
    const std::size_t at = answer.find(kMarker);
    if (at == std::string_view::npos) {
        return 0;
    }
    std::string_view rest = answer.substr(at + kMarker.size());
    rest = rest.substr(0, rest.find('"'));
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    int pages = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pages);
    return error == std::errc() && end != rest.data() ? pages : 0;
}

std::string DealRecord::pictureUrl() const
{
    if (picture.empty() || picture.find("http") != std::string::npos) {
        return picture;
    }
    // Only two slashes at the start make an address scheme-relative: a "//" further on belongs
    // to the path, and the host before it stays.
    return std::string("https://") + (picture.starts_with("//") ? picture.substr(2) : picture);
}

std::string DealRecord::shownPrice() const
{
    return DecimalText::sumRounded(afterCoupon, couponValue);
}

std::string DealRecord::poolText(std::string_view itemHost) const
{
    std::string text = title;
    text += "\r\n【在售价";
    text += shownPrice();
    text += "元，券后" + afterCoupon + "元包邮】\r\n优惠券地址：" + couponLink;
    text += "\r\n商品地址：https://";
    text += itemHost;
    text += "/item.htm?id=" + itemId;
    text += "\r\n";
    text += promotionCopy;
    return text;
}

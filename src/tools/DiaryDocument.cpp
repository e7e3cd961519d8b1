/*
 * Builds the HTML of a diary from fixed templates. block() prepares the escaped values of a
 * product, with priceText() supplying the price, then copies the template and puts a value
 * wherever a marker stands. The title is cut before it is escaped, so the cut cannot split an
 * entity.
 */
#include "tools/DiaryDocument.h"

#include "compose/MessageComposer.h"
#include "text/TextUtil.h"
#include "tools/DecimalPrice.h"

#include <array>
#include <utility>

namespace {

// The HTML escapes, the single quote too: the diary's blocks quote their attributes either way.
std::string escaped(std::string_view text)
{
    // The quote is replaced last; done first, the & of "&#39;" would itself be escaped.
    return TextUtil::replaceAll(TextUtil::htmlEscape(text), "'", "&#39;");
}

constexpr std::string_view kHeader =
    "<div style=\"text-align:center\"><span style=\"font-weight:bold;font-size:36px;color:rgb(255, 0, "
    "0)\">点击标题就可以进行选购哦~~</span></div>\r\n";

// The link marker occurs three times and is filled in each time. Unlike the header, the block ends
// without a line break.
constexpr std::string_view kBlock =
    "<div style=\"float:left;margin-left:20px;margin-top:20px\">\r\n"
    "<img src=\"tpdz\" style=\"width:256px;height:256px\"><br/>\r\n"
    "<span style=\"color:rgb(0, 0, 0);font-weight:bold\"><a href=\"tglj\">spbt</a></span><br/>\r\n"
    "<span style=\"color:rgb(255, 0, 0);font-weight:bold;float:left;\"><a href=\"tglj\">spjg</a></span>"
    "&nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; "
    "<span style=\"font-weight:bold;color:rgb(255, 0, 0);float:right;\"><a href=\"tglj\">点我购买</a></span>"
    "<br/>\r\n</div>";

} // namespace

namespace DiaryDocument {

std::string header()
{
    return std::string(kHeader);
}

std::string priceText(const DiaryProduct& product)
{
    // An empty coupon counts as 0: "39.9" stays 39.9, and with a coupon of "10" it becomes 29.9.
    return "券后价：" + DecimalPrice::difference(product.price, product.couponValue);
}

std::string block(const DiaryProduct& product)
{
    // One pass over the template: a value that happens to hold a marker is never replaced again.
    const std::array<std::pair<std::string_view, std::string>, 4> values{{
        {"tglj", escaped(product.link)},
        {"tpdz", escaped(product.pictureUrl)},
        {"spbt", escaped(MessageComposer::cutTitle(product.title, kTitleCharacters))},
        {"spjg", escaped(priceText(product))},
    }};
    std::string out;
    std::size_t at = 0;
    while (at < kBlock.size()) {
        bool replaced = false;
        for (const auto& [marker, value] : values) {
            if (kBlock.substr(at, marker.size()) == marker) {
                out += value;
                // Skips the marker's length in the template, whatever the length of the value.
                at += marker.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // Copying single bytes keeps the Chinese text whole, since the ASCII markers cannot
            // match inside a UTF-8 character.
            out += kBlock[at++];
        }
    }
    return out;
}

} // namespace DiaryDocument

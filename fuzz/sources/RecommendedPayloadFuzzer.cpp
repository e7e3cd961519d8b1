#include "sources/RecommendedDeals.h"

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

} // namespace

// Input: a mailbox payload of the recommended-deals helper. A payload without a mode yields
// nothing; picture and text never hold the separator; the clipboard's HTML shows the text with
// its markup characters escaped, so a deal's text never becomes markup.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const RecommendedDeals::Deal deal = RecommendedDeals::parse(payload, "www.maker.example");
    if (deal.mode == RecommendedDeals::Mode::None) {
        check(deal.picture.empty() && deal.text.empty());
        return 0;
    }
    check(deal.picture.find(RecommendedDeals::kPictureMarker) == std::string::npos);
    check(deal.text.find(RecommendedDeals::kPictureMarker) == std::string::npos);
    const std::string html = RecommendedDeals::clipboardHtml(deal.picture, deal.text);
    check(html.starts_with("<DIV>") && html.ends_with("</DIV>"));
    const std::string_view inner = std::string_view(html).substr(5, html.size() - 11);
    std::size_t tags = 0;
    for (std::size_t at = inner.find('<'); at != std::string_view::npos; at = inner.find('<', at + 1)) {
        check(inner.substr(at).starts_with("<br>") || inner.substr(at).starts_with("<IMG src=\""));
        ++tags;
    }
    check(tags >= (deal.picture.empty() ? 0u : 1u));
    return 0;
}

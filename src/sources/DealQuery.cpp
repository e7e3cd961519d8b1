#include "sources/DealQuery.h"

#include "text/TextUtil.h"

#include <algorithm>
#include <iterator>

std::string DealQuery::withoutSpaces(std::string_view text)
{
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != ' '; });
    return out;
}

std::string DealQuery::cloudProbe(const std::array<bool, Settings::kCloudCategoryCount>& categories) const
{
    std::string codes;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (categories[i]) {
            if (!codes.empty()) {
                codes += ',';
            }
            codes += std::to_string(i + 1);
        }
    }
    if (codes.empty()) {
        return {};
    }
    return std::string("/getP?type=") + codes + "&yongjin=" + withoutSpaces(commission) +
           "&max_price=" + withoutSpaces(maxPrice) + "&min_price=" + withoutSpaces(minPrice);
}

std::string DealQuery::searchProbe(std::string_view keyword) const
{
    return std::string("/getP?stype=2&swords=") + TextUtil::urlEncode(keyword) +
           "&yongjin=" + withoutSpaces(commission) + "&max_price=" + withoutSpaces(maxPrice) +
           "&min_price=" + withoutSpaces(minPrice);
}

std::string DealQuery::page(std::string_view probe, int number)
{
    return std::string(probe) + "&page=" + std::to_string(number);
}

std::string DealQuery::selfSelected(std::string_view account)
{
    return std::string("/getC?user=") + withoutSpaces(account);
}

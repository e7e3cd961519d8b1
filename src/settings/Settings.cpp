/*
 * Gives access to the option fields by control name. A name is turned into a pointer-to-member by
 * SettingsSchema, which findFlag and findText apply to this record; flag, text and number build on
 * those two, so an unknown name ends as false, empty text or 0 and not as an error.
 */
#include "settings/Settings.h"

#include "settings/SettingsSchema.h"

#include <algorithm>
#include <climits>

const std::array<std::string_view, Settings::kCloudCategoryCount> Settings::kCloudCategories = {
    "商品分类：女装", "商品分类：母婴",     "商品分类：美妆",     "商品分类：居家", "商品分类：鞋包配饰",
    "商品分类：美食", "商品分类：文体车品", "商品分类：家电数码", "商品分类：男装", "商品分类：内衣",
};

// The bool fields have no initialisers of their own, so a new flag needs a schema row with a
// default or it starts with an indeterminate value.
Settings::Settings()
{
    SettingsSchema::applyDefaults(*this);
}

const bool* Settings::findFlag(std::string_view control) const
{
    const auto member = SettingsSchema::flagMember(control);
    return member ? &(this->*member) : nullptr;
}

bool* Settings::findFlag(std::string_view control)
{
    const auto member = SettingsSchema::flagMember(control);
    return member ? &(this->*member) : nullptr;
}

const std::string* Settings::findText(std::string_view control) const
{
    const auto member = SettingsSchema::textMember(control);
    return member ? &(this->*member) : nullptr;
}

std::string* Settings::findText(std::string_view control)
{
    const auto member = SettingsSchema::textMember(control);
    return member ? &(this->*member) : nullptr;
}

bool Settings::flag(std::string_view control) const
{
    const bool* value = findFlag(control);
    return value && *value;
}

std::string Settings::text(std::string_view control) const
{
    const std::string* value = findText(control);
    return value ? *value : std::string{};
}

int Settings::number(std::string_view control) const
{
    return toNumber(text(control));
}

int Settings::toNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at INT_MAX + 1 on each digit keeps the product from overflowing, yet lets
        // "-2147483648" reach INT_MIN exactly; "99999999999" ends as INT_MAX after the clamp.
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

/*
 * Merges newly set cookies into a stored cookie text, with new pairs taking the place of old ones
 * of the same name. Both texts are split into pairs, old pairs with a renewed name are left out,
 * and the rest is joined again.
 */
#include "web/CookieJar.h"

#include <unordered_set>
#include <vector>

namespace CookieJar {
namespace {

constexpr std::string_view kDeleted = "=deleted";

// The pairs of a cookie text, spaces removed, empty pieces skipped.
std::vector<std::string> pairsOf(std::string_view text)
{
    std::string compact(text);
    std::erase(compact, ' ');
    std::vector<std::string> pairs;
    std::string_view rest = compact;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view piece = rest.substr(0, end);
        if (!piece.empty()) {
            pairs.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return pairs;
}

// A piece without an equals sign is its own name. Tabs are trimmed here because pairsOf removes
// only spaces.
std::string_view nameOf(std::string_view pair)
{
    pair = pair.substr(0, pair.find('='));
    const auto first = pair.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return pair.substr(first, pair.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string merge(std::string& store, std::string_view newCookies)
{
    const std::vector<std::string> fresh = pairsOf(newCookies);
    const std::vector<std::string> old = pairsOf(store);
    // This set and the lists below hold views into fresh and old, which must stay unchanged until
    // merged is built.
    std::unordered_set<std::string_view> newNames;
    for (const auto& pair : fresh) {
        newNames.insert(nameOf(pair));
    }
    std::vector<std::string_view> pairs(fresh.begin(), fresh.end());
    for (const auto& pair : old) {
        if (!newNames.contains(nameOf(pair))) {
            pairs.push_back(pair);
        }
    }

    std::string merged;
    std::unordered_set<std::string_view> kept;
    for (const auto pair : pairs) {
        // Removals are dropped only now, after their names have displaced the old pairs: "a=1;
        // b=2" merged with "a=deleted" gives "b=2". Duplicates are compared as whole pairs, so new
        // "a=1" and "a=2" both stay.
        if (!pair.ends_with(kDeleted) && kept.insert(pair).second) {
            merged += merged.empty() ? "" : "; ";
            merged += pair;
        }
    }
    store = merged;
    return merged;
}

} // namespace CookieJar

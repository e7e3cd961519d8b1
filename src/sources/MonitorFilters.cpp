#include "sources/MonitorFilters.h"

#include "text/TextUtil.h"

#include <algorithm>

namespace {

bool digits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::set<std::string> MonitorFilters::numbers(std::string_view text)
{
    std::set<std::string> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = TextUtil::trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        for (const auto& [open, close] : {std::pair{"（", "）"}, std::pair{"(", ")"}}) {
            const std::size_t from = line.find(open);
            const std::size_t to = from == std::string_view::npos ? from : line.find(close, from);
            if (to != std::string_view::npos) {
                line = TextUtil::trim(line.substr(from + std::string_view(open).size(),
                                                  to - from - std::string_view(open).size()));
                break;
            }
        }
        if (digits(line)) {
            found.emplace(line);
        }
    }
    return found;
}

MonitorFilters MonitorFilters::fromFiles(std::string_view groupsFile, std::string_view sendersFile)
{
    MonitorFilters filters;
    filters.m_groups = numbers(TextUtil::gbkToUtf8(groupsFile));
    filters.m_senders = numbers(TextUtil::gbkToUtf8(sendersFile));
    return filters;
}

bool MonitorFilters::accepts(const std::string& group, const std::string& sender) const
{
    return m_groups.contains(group) && (m_senders.empty() || m_senders.contains(sender));
}

#pragma once

#include <set>
#include <string>
#include <string_view>

// Which group messages are monitored, the same for the bridge that forwards them and the server
// that takes them: those of the monitored groups (config/qun.qz), and when senders are named
// (config/qq.qz), only theirs. A line is a number, or "（number）name" as the program's group
// choice writes it. No monitored group: nothing is monitored.
class MonitorFilters {
public:
    // The files' texts, GBK.
    static MonitorFilters fromFiles(std::string_view groupsFile, std::string_view sendersFile);
    // The numbers of a list's lines.
    static std::set<std::string> numbers(std::string_view text);

    bool accepts(const std::string& group, const std::string& sender) const;
    const std::set<std::string>& groups() const { return m_groups; }
    const std::set<std::string>& senders() const { return m_senders; }

private:
    std::set<std::string> m_groups;
    std::set<std::string> m_senders;
};

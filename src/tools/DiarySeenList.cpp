#include "tools/DiarySeenList.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

DiarySeenList::DiarySeenList(std::filesystem::path file) : m_file(std::move(file))
{
    m_text = TextUtil::gbkToUtf8(FileUtil::readFile(m_file).value_or(std::string()));
    std::size_t start = 0;
    while (start < m_text.size()) {
        std::size_t end = m_text.find('\n', start);
        if (end == std::string::npos) {
            end = m_text.size();
        }
        std::string line = m_text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (!line.empty()) {
            m_ids.insert(std::move(line));
        }
        start = end + 1;
    }
    // A file cut off mid-line gets its line finished, so the next id starts a line of its own.
    if (!m_text.empty() && !m_text.ends_with('\n')) {
        m_text += "\r\n";
    }
}

bool DiarySeenList::contains(std::string_view itemId) const
{
    return m_ids.find(itemId) != m_ids.end();
}

bool DiarySeenList::add(const std::vector<std::string>& itemIds)
{
    if (itemIds.empty()) {
        return true;
    }
    for (const std::string& id : itemIds) {
        if (m_ids.insert(id).second) {
            m_text += id + "\r\n";
        }
    }
    return FileUtil::writeFileAtomic(m_file, TextUtil::utf8ToGbk(m_text));
}

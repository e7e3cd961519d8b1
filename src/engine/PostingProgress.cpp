#include "engine/PostingProgress.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <charconv>

namespace {

bool isDigest(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) {
            return parts;
        }
        from = at + 1;
    }
}

} // namespace

std::string PostingProgress::entryKey(std::string_view entryText)
{
    return TextUtil::md5Hex(entryText);
}

std::string PostingProgress::groupKey(GroupKind kind, const GroupEntry& group)
{
    return TextUtil::md5Hex(std::string(GroupKinds::info(kind).label) + "\n" + group.name + "\n" +
                            group.groupId + "\n" + group.number);
}

void PostingProgress::keepIn(std::filesystem::path file)
{
    std::lock_guard lock(m_mutex);
    m_file = std::move(file);
    m_records.clear();
    const std::optional<std::string> text = FileUtil::readFile(m_file);
    if (!text) {
        return;
    }
    for (std::string_view line : split(*text, '\n')) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> fields = split(line, '\t');
        if (fields.size() != 3 || !isDigest(fields[0])) {
            continue;
        }
        Record record;
        const auto [end, ec] =
            std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), record.position);
        if (ec != std::errc() || end != fields[1].data() + fields[1].size()) {
            continue;
        }
        bool whole = true;
        for (const std::string_view key : split(fields[2], ',')) {
            whole = whole && isDigest(key);
            record.served.emplace(key);
        }
        if (whole) {
            m_records.emplace_back(std::string(fields[0]), std::move(record));
        }
    }
}

std::optional<PostingProgress::Record> PostingProgress::find(const std::string& entryKey) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, record] : m_records) {
        if (key == entryKey) {
            return record;
        }
    }
    return std::nullopt;
}

void PostingProgress::put(const std::string& entryKey, Record record)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_records, [&](const auto& entry) { return entry.first == entryKey; });
    m_records.emplace_back(entryKey, std::move(record));
    if (m_records.size() > kMaxRecords) {
        m_records.erase(m_records.begin());
    }
    writeLocked();
}

void PostingProgress::erase(const std::string& entryKey)
{
    std::lock_guard lock(m_mutex);
    if (std::erase_if(m_records, [&](const auto& entry) { return entry.first == entryKey; }) > 0) {
        writeLocked();
    }
}

void PostingProgress::writeLocked() const
{
    if (m_file.empty()) {
        return;
    }
    std::string text;
    for (const auto& [key, record] : m_records) {
        text += key + "\t" + std::to_string(record.position) + "\t";
        bool first = true;
        for (const std::string& group : record.served) {
            text += (first ? "" : ",") + group;
            first = false;
        }
        text += "\r\n";
    }
    FileUtil::writeFileAtomic(m_file, text);
}

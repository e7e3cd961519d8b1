/*
 * Hashes the records of a CR LF text into an open-addressed table of offsets and compares
 * candidates against the text itself. Every call must therefore pass the text the offsets came
 * from, unchanged except for growth at its end; any other edit needs rebuild.
 */
#include "pool/RecordIndex.h"

#include <functional>

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kFirstSize = 64;

} // namespace

void RecordIndex::rebuild(const std::string& text)
{
    m_slots.clear();
    m_count = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t end = text.find(kCrLf, offset);
        // A CR LF right at offset is an empty record and is skipped: "\r\n12\r\n7" yields the
        // offsets 2 and 6.
        if (end != offset) {
            add(text, offset);
        }
        offset = end == std::string::npos ? text.size() : end + kCrLf.size();
    }
}

void RecordIndex::add(const std::string& text, std::size_t offset)
{
    const std::string_view record = recordAt(text, offset);
    if (record.empty()) {
        return;
    }
    // At most half full, so probes stay short.
    if (2 * (m_count + 1) > m_slots.size()) {
        // The 33rd record makes 66 > 64, so a table of 64 slots doubles to 128.
        grow(text);
    }
    const std::size_t slot = slotOf(text, record);
    if (m_slots[slot] == kEmpty) {
        m_slots[slot] = offset;
        ++m_count;
    }
}

bool RecordIndex::contains(const std::string& text, std::string_view record) const
{
    return !record.empty() && !m_slots.empty() && m_slots[slotOf(text, record)] != kEmpty;
}

std::string_view RecordIndex::recordAt(const std::string& text, std::size_t offset)
{
    const std::string_view rest = std::string_view(text).substr(offset);
    return rest.substr(0, rest.find(kCrLf));
}

std::size_t RecordIndex::slotOf(const std::string& text, std::string_view record) const
{
    // Sizes start at 64 and double, so the mask replaces a modulo. The table must not be empty,
    // and a free slot must remain to end the probe.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(record)&mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == kEmpty || recordAt(text, m_slots[slot]) == record) {
            return slot;
        }
    }
}

void RecordIndex::grow(const std::string& text)
{
    std::vector<std::size_t> old(m_slots.empty() ? kFirstSize : 2 * m_slots.size(), kEmpty);
    // The larger empty table goes in first, because slotOf below probes m_slots with its new size.
    old.swap(m_slots);
    for (const std::size_t offset : old) {
        if (offset != kEmpty) {
            m_slots[slotOf(text, recordAt(text, offset))] = offset;
        }
    }
}

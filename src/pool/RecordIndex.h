#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Finds the CR LF separated records of a text, for the posted-item memory. It keeps only each
// record's offset in a hashed table, never a copy of the record, so a hundred thousand item ids
// cost about a megabyte; offsets stay valid as the text grows at its end.
class RecordIndex {
public:
    // Indexes every record of text, forgetting what was indexed before.
    void rebuild(const std::string& text);
    // Indexes the record that starts at offset in text (appended there already).
    void add(const std::string& text, std::size_t offset);
    bool contains(const std::string& text, std::string_view record) const;

private:
    static std::string_view recordAt(const std::string& text, std::size_t offset);
    // The slot holding record, or the empty slot where it belongs.
    std::size_t slotOf(const std::string& text, std::string_view record) const;
    void grow(const std::string& text);

    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
    std::vector<std::size_t> m_slots; // record offsets; kEmpty where none
    std::size_t m_count = 0;
};

#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The items already put into a diary: cache/cf/rj.qz, GBK text, one item id a line, each ended by
// CR LF (a missing file is an empty list). An id is present when it is a whole line of the file,
// so 123 is not taken for 1234. The file is read once and replaced whole on each change.
class DiarySeenList {
public:
    explicit DiarySeenList(std::filesystem::path file);

    bool contains(std::string_view itemId) const;
    // Adds the ids and writes the file; false when it could not be written (the ids are kept
    // for this run all the same).
    bool add(const std::vector<std::string>& itemIds);

private:
    std::filesystem::path m_file;
    std::string m_text; // UTF-8, as read and added to
    std::set<std::string, std::less<>> m_ids;
};

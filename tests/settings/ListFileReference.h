#pragma once

#include "settings/ListFile.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <string_view>
#include <vector>

// The list parser as it was before the table form: record by record, each text converted on its
// own. The table must give exactly its rows for any bytes; the tests and the fuzzer compare them.
inline std::vector<ListFile::Row> referenceDecode(std::string_view bytes, std::size_t columns)
{
    std::vector<ListFile::Row> rows;
    ListFile::Row current;
    bool open = false;
    std::size_t pos = 0;
    while (pos < bytes.size() && (bytes[pos] == 0 || bytes[pos] == 1)) {
        const bool startsRow = bytes[pos] == 0;
        const std::size_t textStart = pos + 17;
        const std::size_t end =
            textStart > bytes.size() ? std::string_view::npos : bytes.find('\0', textStart);
        if (end == std::string_view::npos || end + 1 >= bytes.size() || bytes[end + 1] != '\0') {
            break;
        }
        if (startsRow || !open) {
            if (open) {
                current.resize(std::max(current.size(), columns));
                rows.push_back(current);
            }
            current.clear();
            open = true;
        }
        current.push_back(TextUtil::gbkToUtf8(bytes.substr(textStart, end - textStart)));
        pos = end + 2;
    }
    if (open && current.size() >= columns) {
        rows.push_back(current);
    }
    return rows;
}

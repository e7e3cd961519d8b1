#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

// One worksheet of a workbook: its name and its used rows, top row first, down to the last row
// that holds something. Every cell is the text a person reads in the sheet (UTF-8): a text as it
// stands, a number whole or with its decimals and never in exponent form, a date or time as the
// sheet shows it; an empty cell is "". A row ends at its last cell that holds something, so a
// cell past a row's end is empty too (and an empty row has no cells).
struct Worksheet {
    std::string name;
    std::vector<std::vector<std::string>> rows;
};

struct WorkbookRead {
    enum class Outcome {
        Read,        // sheets holds the workbook
        NotWorkbook, // the file is something else (a web page, say)
        Damaged,     // a workbook, but it could not be read to its end
        Unreadable,  // the file could not be opened
        Stopped,     // the run was stopped meanwhile
    };
    Outcome outcome = Outcome::Unreadable;
    std::vector<Worksheet> sheets;
    std::string detail; // what went wrong, for the log; "" when read
};

// Reads old Excel workbooks (Excel 97-2003, .xls).
class WorkbookReader {
public:
    // Sheets beyond this many are not read.
    static constexpr std::size_t kMaxSheets = 101;

    virtual ~WorkbookReader() = default;
    // Every worksheet of the file at path, in the workbook's order. A damaged file never takes
    // the program down with it; it gives Damaged. A triggered stop token ends the read at once.
    virtual WorkbookRead read(const std::string& path, std::stop_token stop = {}) = 0;
};

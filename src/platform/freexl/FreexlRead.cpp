#include "platform/freexl/FreexlRead.h"

#include "platform/freexl/CellText.h"
#include "platform/freexl/WorkbookStream.h"
#include "text/PosixIo.h"

#include <freexl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <sys/resource.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define XD_SANITIZED 1
#endif

namespace {

using Outcome = WorkbookRead::Outcome;

WorkbookRead failure(Outcome outcome, std::string detail)
{
    WorkbookRead read;
    read.outcome = outcome;
    read.detail = std::move(detail);
    return read;
}

std::string cellText(const FreeXL_CellValue& value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        return std::to_string(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return CellText::fromNumber(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value != nullptr ? std::string(value.value.text_value) : std::string();
    default:
        return {};
    }
}

class FreexlHandle {
public:
    ~FreexlHandle()
    {
        if (m_handle != nullptr) {
            freexl_close(m_handle);
        }
    }
    const void** out() { return &m_handle; }
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

std::string freexlError(int code)
{
    return "文件已损坏（错误 " + std::to_string(code) + "）";
}

} // namespace

WorkbookRead FreexlRead::read(const std::string& path)
{
    FreexlHandle handle;
    const int opened = freexl_open(path.c_str(), handle.out());
    if (opened == FREEXL_FILE_NOT_FOUND) {
        return failure(Outcome::Unreadable, "无法打开文件");
    }
    if (opened == FREEXL_INVALID_CFBF_HEADER || opened == FREEXL_CFBF_INVALID_SIGNATURE) {
        return failure(Outcome::NotWorkbook, "不是Excel文件");
    }
    if (opened != FREEXL_OK) {
        return failure(Outcome::Damaged, freexlError(opened));
    }
    unsigned int protection = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK &&
        protection == FREEXL_BIFF_OBFUSCATED) {
        return failure(Outcome::Damaged, "文件已加密");
    }
    unsigned int sheetCount = 0;
    if (const int rc = freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheetCount); rc != FREEXL_OK) {
        return failure(Outcome::Damaged, freexlError(rc));
    }
    // Every workbook has a worksheet; none found means the file's index is broken.
    if (sheetCount == 0) {
        return failure(Outcome::Damaged, "文件已损坏（没有工作表）");
    }
    WorkbookRead read;
    read.outcome = Outcome::Read;
    const auto sheets =
        static_cast<unsigned short>(std::min<std::size_t>(sheetCount, WorkbookReader::kMaxSheets));
    for (unsigned short index = 0; index < sheets; ++index) {
        Worksheet sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle.get(), index, &name) == FREEXL_OK && name != nullptr) {
            sheet.name = name;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        int rc = freexl_select_active_worksheet(handle.get(), index);
        if (rc == FREEXL_OK) {
            rc = freexl_worksheet_dimensions(handle.get(), &rows, &columns);
        }
        if (rc != FREEXL_OK) {
            return failure(Outcome::Damaged, freexlError(rc));
        }
        // The sheet's stated size may be far larger than what it holds (a damaged file can claim
        // the whole grid), so a row ends at its last cell that holds text and the sheet at its
        // last row that holds one; only what the sheet holds is kept and handed on.
        for (unsigned int row = 0; row < rows; ++row) {
            std::vector<std::string> cells;
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue value{};
                rc = freexl_get_cell_value(handle.get(), row, column, &value);
                if (rc != FREEXL_OK) {
                    return failure(Outcome::Damaged, freexlError(rc));
                }
                std::string text = cellText(value);
                if (!text.empty()) {
                    cells.resize(std::size_t{column} + 1);
                    cells[column] = std::move(text);
                }
            }
            sheet.rows.push_back(std::move(cells));
        }
        while (!sheet.rows.empty() && sheet.rows.back().empty()) {
            sheet.rows.pop_back();
        }
        read.sheets.push_back(std::move(sheet));
    }
    return read;
}

#ifndef XD_SANITIZED
namespace {

// The heap this process uses now (VmData), so that the limit counts from there.
std::size_t dataBytesInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmData:")) {
            return static_cast<std::size_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
        }
    }
    return 0;
}

} // namespace
#endif

int FreexlRead::serve(const std::string& path, int seconds, std::size_t memoryBytes, int out)
{
    // A crash ends the helper quietly, and a reader that went away ends it too.
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE, SIGTERM}) {
        std::signal(sig, SIG_DFL);
    }
    const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    // A sanitizer's shadow memory counts as data, so the limit would refuse everything there.
#ifndef XD_SANITIZED
    if (memoryBytes != 0) {
        const auto limit = static_cast<rlim_t>(dataBytesInUse() + memoryBytes);
        const rlimit data{limit, limit};
        setrlimit(RLIMIT_DATA, &data);
    }
#else
    (void)memoryBytes;
#endif
    const std::string answer = WorkbookStream::encode(read(path));
    return PosixIo::writeAll(out, answer) ? 0 : 1;
}

#pragma once

#include "platform/WorkbookReader.h"

#include <cstddef>

// Reads workbooks with FreeXL in a child process of its own. A report that arrives over the
// network is outside input, and FreeXL is a C parser that has crashed on crafted files before;
// in the child a crash, a runaway loop or a huge allocation ends only the child, which also gets
// a CPU time and a memory limit. The program sees the child's answer or its end, never more.
class FreexlWorkbookReader : public WorkbookReader {
public:
    struct Limits {
        int seconds = 60;                               // wall clock and CPU time of one read
        std::size_t memoryBytes = std::size_t{1} << 30; // the child's heap beyond what it inherits
        std::size_t answerBytes = std::size_t{256} << 20;
    };

    FreexlWorkbookReader() = default;
    explicit FreexlWorkbookReader(Limits limits) : m_limits(limits) {}

    WorkbookRead read(const std::string& path, std::stop_token stop = {}) override;

private:
    Limits m_limits;
};

#pragma once

#include "platform/WorkbookReader.h"

#include <cstddef>
#include <string>
#include <utility>

// Reads workbooks with FreeXL in a process of its own: the reading helper (xuediao-workbook, see
// FreexlRead), started afresh for every file. A report that arrives over the network is outside
// input, and FreeXL is a C parser that has crashed on crafted files before; in the helper a
// crash, a runaway loop or a huge allocation ends only the helper, which also gets a CPU time and
// a memory limit. The program sees the helper's answer or its end, never more. The helper is a
// program of its own, never a copy of this one: a copy of a program with threads could find a
// lock held forever by a thread that is not there.
class FreexlWorkbookReader : public WorkbookReader {
public:
    struct Limits {
        int seconds = 60;                               // wall clock and CPU time of one read
        std::size_t memoryBytes = std::size_t{1} << 30; // the helper's heap beyond what it starts with
        std::size_t answerBytes = std::size_t{256} << 20;
    };

    // helper: the reading helper's path.
    explicit FreexlWorkbookReader(std::string helper) : m_helper(std::move(helper)) {}
    FreexlWorkbookReader(std::string helper, Limits limits) : m_helper(std::move(helper)), m_limits(limits) {}

    WorkbookRead read(const std::string& path, std::stop_token stop = {}) override;

private:
    std::string m_helper;
    Limits m_limits;
};

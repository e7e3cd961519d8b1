#pragma once

#include "platform/WorkbookReader.h"

#include <cstddef>
#include <string>

// The reading itself, in the reading helper's own process (xuediao-workbook): FreeXL runs only
// there, in a fresh program, never in the program that asked.
namespace FreexlRead {

WorkbookRead read(const std::string& path);

// The helper's whole run: limits its own CPU time to seconds and its heap to memoryBytes beyond
// what it holds now (0: no limit), reads path and writes the encoded result to out. The exit
// status: 0 once the whole answer is written, else 1.
int serve(const std::string& path, int seconds, std::size_t memoryBytes, int out);

} // namespace FreexlRead

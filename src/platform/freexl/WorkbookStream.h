#pragma once

#include "platform/WorkbookReader.h"

#include <optional>
#include <string>
#include <string_view>

// How the reading child hands its result to the program: a flat byte form of a WorkbookRead.
namespace WorkbookStream {

std::string encode(const WorkbookRead& read);
// nullopt when bytes are not one whole encoded result (a child that died while writing).
std::optional<WorkbookRead> decode(std::string_view bytes);

} // namespace WorkbookStream

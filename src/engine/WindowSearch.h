#pragma once

#include "platform/Desktop.h"

#include <string_view>

// Finding a group's chat window by its title, shared by the send engine, the scheduled broadcast
// and the channels.
namespace WindowSearch {

// The topmost window of class windowClass whose title contains name, ignoring ASCII letter case.
// Failing that, among the windows whose class contains windowClass (ignoring case) and whose title
// contains name (ignoring case), the topmost whose title contains name with exact case. 0 for none.
// A name contained in another group's name (群1, 群11) can hit that group's window: the user is
// warned about such names on the group page.
WindowId findGroupWindow(const Desktop& desktop, std::string_view name, std::string_view windowClass);

// The topmost window of class windowClass whose title is exactly title; 0 for none.
WindowId findByTitle(const Desktop& desktop, std::string_view title, std::string_view windowClass);

} // namespace WindowSearch

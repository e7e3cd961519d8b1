#pragma once

#include "log/ActivityLog.h"
#include "platform/Clipboard.h"
#include "platform/Waiter.h"

#include <cstddef>
#include <string>

// A client reads a paste after its key, when it gets to it (on X11 it asks the clipboard's owner
// for the content). Until it has, the clipboard must keep that paste's content: written earlier,
// the next paste's content is what a slow client receives.
namespace PasteRead {

constexpr int kPollMs = 50;
// A client that has not read by then is taken not to read at all (nothing had the focus).
constexpr int kLongestMs = 2000;

// Waits until the clipboard was read more often than readsBefore (taken right before the paste
// key), at most kLongestMs; a paste not read by then gets a log line naming where. False only
// when the run was stopped.
bool await(const Clipboard& clipboard, std::size_t readsBefore, Waiter& waiter, ActivityLog& log,
           const std::string& where);

} // namespace PasteRead

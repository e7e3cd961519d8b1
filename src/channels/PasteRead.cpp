/*
 * Polls the clipboard's read count until it passes readsBefore or 40 waits of 50 ms are used up; a
 * missing read still returns true.
 */
#include "channels/PasteRead.h"

bool PasteRead::await(const Clipboard& clipboard, std::size_t readsBefore, Waiter& waiter, ActivityLog& log,
                      const std::string& where)
{
    for (int waited = 0; clipboard.readsSinceSet() <= readsBefore; waited += kPollMs) {
        if (waited >= kLongestMs) {
            log.add("聊天窗口没有读取剪贴板，这次粘贴可能没有生效：" + where);
            return !waiter.stopRequested();
        }
        if (!waiter.wait(kPollMs))
            return false;
    }
    return true;
}

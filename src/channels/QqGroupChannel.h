#pragma once

#include "channels/DesktopProfile.h"
#include "channels/GroupList.h"
#include "channels/SendOutcome.h"
#include "log/ActivityLog.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/MessageDialog.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/Waiter.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the QQ client and its group shortcuts are, and how to reach its windows.
struct QqChannelConfig {
    std::string shortcutFolder;                // the program folder's QQ群文件夹
    std::string shortcutPattern = "*.desktop"; // file names in that folder that are group shortcuts
    DesktopProfile desktop;

    static QqChannelConfig fromServices(const ServiceConfig& services, const AppPaths& paths);
};

// One group of an open-send-close pass, as the sender gets it.
struct QqOpenedGroup {
    std::size_t shortcut = 0;      // 1-based number of the shortcut just opened
    std::size_t shortcutCount = 0; // shortcuts in the pass
    std::size_t group = 0;         // the group's row in the list, from 0
    std::string name;
    WindowId window = 0;
};

// Posts into QQ group chats through the desktop QQ client: the message goes to the clipboard in
// the targets a Linux client reads (its pictures as their own pastes before the text, or inside
// the HTML of one paste), is pasted into the group's chat window and sent. A paste
// whose clipboard write failed is skipped with a log line, so nothing stale is ever sent; beyond
// that nothing tells whether the client took the message. The input box is emptied before the
// pastes, and the message is sent once, with the send key the client is set up for.
class QqGroupChannel {
public:
    QqGroupChannel(Desktop& desktop, Clipboard& clipboard, Shell& shell, Processes& processes,
                   MessageDialog& dialog, ActivityLog& log, QqChannelConfig config);

    // The shown window of class windowClass (either part of WM_CLASS, any letter case) whose
    // title holds name. Titles are compared without regard to ASCII letter case, and a title
    // equal to the name wins over one that only contains it, so 群1 is not posted into 群11.
    // Also used for the WeChat windows.
    static std::optional<WindowId> findGroupWindow(const Desktop& desktop, std::string_view name,
                                                   std::string_view windowClass);
    // The same search in windows listed once (a check that looks for many groups lists them
    // once). With reachableBy, only windows that input of that mode can reach are taken.
    static std::optional<WindowId> findGroupWindow(const std::vector<WindowInfo>& windows,
                                                   std::string_view name, std::string_view windowClass,
                                                   std::optional<InputMode> reachableBy = {});
    // The window of the class whose whole title is title (any ASCII letter case), for a window
    // told from the others of its class by its title alone.
    static std::optional<WindowId> findWindowTitled(const std::vector<WindowInfo>& windows,
                                                    std::string_view title, std::string_view windowClass,
                                                    std::optional<InputMode> reachableBy = {});
    // With the QQ chat class, among the windows the channel's input reaches.
    std::optional<WindowId> findGroupWindow(std::string_view name) const;

    // The message in the rich-edit layout (UTF-8; the clipboard gets its GBK form).
    static std::string richEditText(std::string_view message);
    // The whole message as one copy: text/plain without its pictures, text/html with them, and
    // the rich-edit format beside them.
    static ClipboardContent clipboardContent(std::string_view message);
    // Puts the message on the clipboard (clipboardContent) and keeps it for pasteAndSend, which
    // pastes it as the picture mode says. False when the clipboard could not be written.
    bool putOnClipboard(std::string_view message);
    // Likewise for a text sent as it stands, image markup included (a plan's message).
    bool putTextOnClipboard(std::string_view text);
    // Clicks the input box, empties it, pastes what putOnClipboard kept and sends. Each paste writes its
    // clipboard content first and is skipped, with a log line, when that fails; the group is
    // skipped, with a log line, when foreground input cannot get the window's focus or loses it.
    // Delivered once the send key went; skipped when the window is gone, every paste failed or
    // the focus was not there.
    SendOutcome pasteAndSend(WindowId window, Waiter& waiter);
    void closeWindow(WindowId window);

    // A QQ merged chat window is open (the client then shows groups as tabs of one window).
    bool hasMergedWindow() const;
    // The group shortcuts of the shortcut folder, in the order the file system lists them.
    std::vector<std::string> groupShortcuts() const;
    // Starts the shortcut's program, opens the shortcut and gives the group window a second to
    // appear. False when the run was stopped.
    bool openGroupShortcut(const std::string& shortcut, Waiter& waiter);

    // Open-send-close: for each shortcut, open it, then hand every group of groupNames whose
    // window is open and that was not handed over earlier in the pass to send (which posts and
    // pauses) and close that window afterwards. send returns false to end the whole pass. False
    // when the pass was ended or stopped.
    using OpenedGroupSender = std::function<bool(const QqOpenedGroup&)>;
    bool openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                       const OpenedGroupSender& send);

    // "打开QQ群文件夹".
    bool openShortcutFolder();
    // "打开QQ群": opens every group shortcut; the number opened (all of them unless stopped).
    std::size_t openShortcuts(Waiter& waiter);
    // "添加QQ群": refills the list from the open QQ chat windows, after asking. The number of
    // groups added, or nullopt when nothing was changed.
    std::optional<std::size_t> addOpenGroups(GroupList& list);

private:
    struct Paste {
        ClipboardContent content;
        std::string what;          // for the log line when it cannot be written
        bool wholeMessage = false; // the html mode's one paste, its first picture beside it
    };

    std::vector<Paste> pastesOf(std::string_view message) const;
    // Logs why the group was left: skipped, or stopped when the run was.
    SendOutcome skipGroup(const std::string& why, const std::string& title, Waiter& waiter, bool touched);

    Desktop& m_desktop;
    Clipboard& m_clipboard;
    Shell& m_shell;
    Processes& m_processes;
    MessageDialog& m_dialog;
    ActivityLog& m_log;
    const QqChannelConfig m_config;
    std::mutex m_mutex;
    std::vector<Paste> m_pastes; // what the next pasteAndSend pastes
};

#pragma once

#include "channels/GroupList.h"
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the QQ client and its group shortcuts are.
struct QqChannelConfig {
    std::string chatClass = "TXGuiFoundation";
    std::string shortcutFolder;                // the program folder's QQ群文件夹
    std::string shortcutPattern = "*.desktop"; // file names in that folder that are group shortcuts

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
// the client's rich-edit format, so pictures travel with the text, and is pasted into the group's
// chat window and sent with Enter. Nothing tells whether the client took it.
class QqGroupChannel {
public:
    static constexpr std::string_view kMergedMark = "个会话";

    QqGroupChannel(Desktop& desktop, Clipboard& clipboard, Shell& shell, Processes& processes,
                   MessageDialog& dialog, ActivityLog& log, QqChannelConfig config);

    // The window of class windowClass whose title holds name. Titles are compared without regard
    // to ASCII letter case, and a title equal to the name wins over one that only contains it,
    // so 群1 is not posted into 群11. Also used for the WeChat windows.
    static std::optional<WindowId> findGroupWindow(const Desktop& desktop, std::string_view name,
                                                   std::string_view windowClass);
    // With the QQ chat class.
    std::optional<WindowId> findGroupWindow(std::string_view name) const;

    // The message in the rich-edit layout (UTF-8; the clipboard gets its GBK form).
    static std::string richEditText(std::string_view message);
    // The message in the rich-edit format only; false when the clipboard could not be written.
    bool putOnClipboard(std::string_view message);
    // Clicks the input box, pastes and sends. False when the run was stopped on the way.
    bool pasteAndSend(WindowId window, Waiter& waiter);
    void closeWindow(WindowId window);

    // A QQ merged chat window is open (the client then shows groups as tabs of one window).
    bool hasMergedWindow() const;
    // The group shortcuts of the shortcut folder, in the order the file system lists them.
    std::vector<std::string> groupShortcuts() const;
    // Starts the shortcut's program, opens the shortcut and gives the group window a second to
    // appear. False when the run was stopped.
    bool openGroupShortcut(const std::string& shortcut, Waiter& waiter);

    // Open-send-close: for each shortcut, open it, then hand every group of groupNames whose
    // window is open to send (which posts and pauses) and close that window afterwards. send
    // returns false to end the whole pass. False when the pass was ended or stopped.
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
    Desktop& m_desktop;
    Clipboard& m_clipboard;
    Shell& m_shell;
    Processes& m_processes;
    MessageDialog& m_dialog;
    ActivityLog& m_log;
    const QqChannelConfig m_config;
};

#pragma once

#include "channels/DesktopProfile.h"
#include "channels/GroupList.h"
#include "channels/SendOutcome.h"
#include "channels/WeChatTextFilters.h"
#include "channels/WindowInput.h"
#include "log/ActivityLog.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/MessageDialog.h"
#include "platform/Waiter.h"
#include "settings/ServiceConfig.h"
#include "settings/Settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The WeChat options, read when a message is sent.
struct WeChatOptions {
    bool background = false;     // 选择框_后台微信: post into separate chat windows
    bool randomEmoji = false;    // 选择框_微信随机表情
    bool noText = false;         // 选择框_微信不发文字: pictures only
    bool noToken = false;        // 选择框_微信不发淘口令
    bool emojiToken = false;     // 选择框_微信开启表情淘口令
    std::string nameDelay = "2"; // 编辑框_微信延迟群名: seconds from typing the name to opening the hit
    std::string pictureDelay = "5"; // 编辑框_微信延迟图片: seconds from the pictures to the text

    static WeChatOptions fromSettings(const Settings& settings);
};

struct WeChatChannelConfig {
    DesktopProfile desktop;

    static WeChatChannelConfig fromServices(const ServiceConfig& services);
};

// Posts into WeChat group chats through the desktop WeChat client: pictures are pasted and sent
// first, then the text (or, with HTML pictures, both in one paste). In the foreground mode it
// drives the main window with the real cursor and keyboard (search the group, open the first
// hit, paste); in the background mode it gives its input to the group's own chat window, as
// sent events or, with foreground input, as real input once that window holds the focus. A
// paste whose clipboard write failed is skipped with a log line, and a group whose window does
// not get the focus is skipped with a log line; beyond that no step can tell whether it took
// effect. The input box is emptied before each send's first paste, and the send key is the one
// the client is set up for.
class WeChatGroupChannel {
public:
    using OptionsSource = std::function<WeChatOptions()>;

    WeChatGroupChannel(Desktop& desktop, Clipboard& clipboard, MessageDialog& dialog, ActivityLog& log,
                       WeChatTextFilters& filters, OptionsSource options, WeChatChannelConfig config = {});

    // Where the client's windows are told apart: the main window's title and the two classes.
    struct Windows {
        std::string mainTitle;
        std::string mainClass;
        std::string chatClass;
    };
    // The main window. With a class of its own, a window of that class whose title holds the
    // main title. When the chat windows share its class (the Linux client), a chat window's title
    // is its group's name, which may hold the main title too ("微信福利群"): then only a window
    // titled exactly so is the main window.
    static std::optional<WindowId> findMainWindow(const std::vector<WindowInfo>& windows,
                                                  const Windows& names);
    // A group's own chat window; never the main window.
    static std::optional<WindowId> findChatWindow(const std::vector<WindowInfo>& windows,
                                                  const Windows& names, std::string_view group,
                                                  std::optional<InputMode> reachableBy = {});

    std::optional<WindowId> findMainWindow() const;
    // Among the windows the channel's input reaches.
    std::optional<WindowId> findChatWindow(std::string_view group) const;

    // Posts message (picture markup lines, then text) to group through window: the main window
    // in the foreground mode, the group's chat window in the background mode. Delivered once a
    // send went (the pictures' alone, when the text then failed); skipped when the window is
    // gone, refuses the focus or loses it, or the clipboard cannot be written before anything
    // was sent.
    SendOutcome send(WindowId window, std::string message, const std::string& group, Waiter& waiter);
    // Copies the picture as a browser copies an image (animations survive), else as a bitmap.
    // True when the rich copy worked.
    bool copyPicture(const std::string& path);
    // The text step's text: markers and blank lines gone, token lines too when asked.
    std::string prepareText(const std::string& message, const WeChatOptions& options);

    // "添加微信群". Background mode: after asking, refills the list from the open chat windows.
    // Otherwise appends the lines typed into the dialog, which askNames shows (nullopt: cancelled).
    // The number of rows added, or nullopt when nothing was changed.
    using NamesDialog = std::function<std::optional<std::string>()>;
    std::optional<std::size_t> addGroups(GroupList& list, const NamesDialog& askNames);

private:
    struct Size {
        int width = 0;
        int height = 0;
    };

    // How far one send got.
    struct Progress {
        bool touched = false; // a paste went into the chat
        bool sent = false;    // a send key or the send button went after a paste
    };

    // A step that returns false ends the group: the run was stopped, or the group was given up
    // with a log line; ended() then tells what became of it.
    SendOutcome sendBackground(WindowId window, std::string message, const WeChatOptions& options,
                               Waiter& waiter);
    SendOutcome sendForeground(WindowId window, std::string message, const std::string& group,
                               const WeChatOptions& options, Waiter& waiter);
    bool foregroundClick(WindowId window, Point clientPoint, Waiter& waiter);
    bool backgroundPaste(WindowInput& input, Progress& progress, const std::string& where, Waiter& waiter);
    // Ctrl+V, then the wait until the client has read the clipboard; false when the key was
    // refused (focus lost) or the run was stopped. A paste into the chat marks progress touched
    // (null for the group name pasted into the search box).
    bool pasteKeys(WindowInput& input, const std::string& where, Progress* progress, Waiter& waiter);
    // Pastes each picture with paste and takes its markup out of the message; pasted counts
    // the pictures that went in.
    bool pastePictures(std::string& message, const std::function<bool()>& paste, std::size_t& pasted,
                       Waiter& waiter);
    bool putTextOnClipboard(const std::string& message, const WeChatOptions& options);
    // Writes a picture for its paste, richly or as a bitmap; false (logged) when neither worked.
    bool copyForPaste(const std::string& path);
    // Foreground input: the window got the focus; false (logged when refused) to end the group.
    bool begin(WindowInput& keys, const std::string& group, Waiter& waiter);
    // Ends the group, saying so when the window lost the focus.
    SendOutcome ended(const WindowInput& keys, const std::string& group, const Progress& progress,
                      Waiter& waiter);
    static SendOutcome ended(const Progress& progress, std::string_view why, Waiter& waiter);
    // The end of a send of pictures only ("微信不发文字").
    static SendOutcome picturesOnly(bool due, std::size_t pasted, Waiter& waiter);
    std::string titleOf(WindowId window) const;
    Windows windowNames() const;
    std::optional<Size> clientSize(WindowId window) const;
    std::size_t addFromChatWindows(GroupList& list);
    std::optional<std::size_t> addTyped(GroupList& list, const NamesDialog& askNames);

    Desktop& m_desktop;
    Clipboard& m_clipboard;
    MessageDialog& m_dialog;
    ActivityLog& m_log;
    WeChatTextFilters& m_filters;
    OptionsSource m_options;
    const WeChatChannelConfig m_config;
};

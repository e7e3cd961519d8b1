#pragma once

#include "channels/GroupList.h"
#include "channels/WeChatTextFilters.h"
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
#include <initializer_list>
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
    std::string mainClass = "WeChatMainWndForPC";
    std::string chatClass = "ChatWnd";

    static WeChatChannelConfig fromServices(const ServiceConfig& services);
};

// Posts into WeChat group chats through the desktop WeChat client: pictures are pasted and sent
// first, then the text. In the foreground mode it drives the main window with the real cursor
// and keyboard (search the group, open the first hit, paste); in the background mode it posts
// input to the group's own chat window only. No step can tell whether it took effect.
class WeChatGroupChannel {
public:
    static constexpr std::string_view kMainTitle = "微信";

    using OptionsSource = std::function<WeChatOptions()>;

    WeChatGroupChannel(Desktop& desktop, Clipboard& clipboard, MessageDialog& dialog, ActivityLog& log,
                       WeChatTextFilters& filters, OptionsSource options, WeChatChannelConfig config = {});

    std::optional<WindowId> findMainWindow() const;
    std::optional<WindowId> findChatWindow(std::string_view group) const;

    // Posts message (picture markup lines, then text) to group through window: the main window
    // in the foreground mode, the group's chat window in the background mode. False when the run
    // was stopped on the way.
    bool send(WindowId window, std::string message, const std::string& group, Waiter& waiter);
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

    // The HTML of a picture copy.
    static std::string pictureHtml(const std::string& path);

private:
    struct Size {
        int width = 0;
        int height = 0;
    };

    bool sendBackground(WindowId window, std::string message, const WeChatOptions& options, Waiter& waiter);
    bool sendForeground(WindowId window, std::string message, const std::string& group,
                        const WeChatOptions& options, Waiter& waiter);
    bool foregroundClick(WindowId window, Point clientPoint, Waiter& waiter);
    bool backgroundPaste(WindowId window, Waiter& waiter);
    bool pastePictures(std::string& message, const std::function<bool()>& paste, Waiter& waiter);
    void press(std::initializer_list<Key> keys);
    void putTextOnClipboard(const std::string& message, const WeChatOptions& options);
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

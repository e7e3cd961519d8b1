#pragma once

#include "compose/PictureService.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

class ActivityLog;
class AppPaths;
class HtmlEditor;
class ManualConverter;
class MessageComposer;
class MessageDialog;
class Runtime;
class SendPool;
class SettingsStore;
class Waiter;
struct Settings;

// The manual assistant of the 工具 page: the user pastes a deal into the editor, converts its
// product link into their own, copies the result for QQ or WeChat, or puts the pasted deal into
// the send pool unconverted.
//
// Every operation is started on the UI thread. What needs the network runs on a worker: the
// conversion, and the pictures of a paste or of a queued deal (web pictures are downloaded). A
// worker touches the editor only through hand-overs that the UI thread runs while it waits.
class ManualAssistant {
public:
    static constexpr std::string_view kNoCommission = "佣金比例：暂无商品";
    static constexpr std::string_view kSource = "人工转换";

    struct Deps {
        HtmlEditor& editor;
        Runtime& runtime;
        const SettingsStore& settings;
        ActivityLog& log;
        MessageDialog& dialog;
        SendPool& pool;
        const MessageComposer& composer;
        ManualConverter& converter;
        PictureServiceMaker pictures;
        const AppPaths& paths;
        // Puts a picture file on the clipboard for WeChat; false when no copy of it could be made.
        std::function<bool(const std::string& path)> copyPicture;
    };

    // What the page shows of the assistant. Each runs on the UI thread.
    struct View {
        std::function<void(const std::string& text)> commission; // 标签_佣金比例
        std::function<void(bool running)> converting; // 按钮_人工转换 is off while a run is on
        std::function<void(bool running)> collecting; // so are paste and queueing while pictures load
    };

    ManualAssistant(Deps deps, View view);
    // Stops the workers and waits for them; they never wait for the UI thread once stopped.
    ~ManualAssistant();
    ManualAssistant(const ManualAssistant&) = delete;
    ManualAssistant& operator=(const ManualAssistant&) = delete;

    // 按钮_人工粘贴: the clipboard replaces the editor's content; its pictures become local copies.
    void paste();
    // 按钮_人工转换. randomEmoji: 选择框_人工微信随机表情, which is not kept in the settings.
    void convert(bool randomEmoji);
    // 按钮_人工清空
    void clear();
    // 按钮_人工QQ复制, 按钮_人工微信复制文案, 按钮_人工微信复制图片
    void copyForQq();
    void copyWeChatText();
    void copyWeChatPicture();
    // 按钮_人工添加到发送池优先 (first) and 按钮_人工添加到发送池普通.
    void queue(bool first);

    bool converting() const { return m_converting; }
    bool collecting() const { return m_collecting; }
    // Asks the workers to stop at their next step; idle() once both have ended. For the close.
    void requestStop();
    bool idle() const { return m_conversionEnded && m_picturesEnded; }

    // The text of the first failing check of a conversion; nullopt when it may start.
    static std::optional<std::string> conversionProblem(const Settings& settings);
    // The text the WeChat copy puts on the clipboard, from the editor's HTML.
    static std::string weChatText(std::string_view html);

private:
    void runConversion(std::stop_token stop, bool randomEmoji);
    void collectPictures(std::function<void(Waiter& waiter, std::stop_token stop)> work);
    void finishPaste(const std::string& text, Waiter& waiter, std::stop_token stop);
    void finishQueue(const std::string& text, bool first, Waiter& waiter);
    // Runs fn on the UI thread while the calling worker waits; false when the run was stopped.
    bool handOver(std::stop_token stop, const std::function<void()>& fn);
    // Runs fn on the UI thread later, unless the assistant is gone by then.
    void post(std::function<void()> fn);
    std::string stamp() const;
    // The editor's content made text with the image markup of its pictures.
    std::string pictureText(std::string_view html) const;

    Deps m_deps;
    View m_view;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::atomic<bool> m_converting{false};
    std::atomic<bool> m_collecting{false};
    std::atomic<bool> m_conversionEnded{true};
    std::atomic<bool> m_picturesEnded{true};
    // Stopped and joined before anything above goes.
    std::jthread m_conversion;
    std::jthread m_pictures;
};

#pragma once

#include "affiliate/WorkerSlot.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

class ActivityLog;
class AllianceSession;
class AppPaths;
class DiarySeenList;
class MessageComposer;
class MessageDialog;
class Runtime;
class SendPool;
class SettingsStore;
class Shell;
class TopApiClient;
struct ServiceConfig;
struct Settings;

// The QQ-diary generator (数据 → 生成QQ日记): turns the linked deals of the send pool into HTML
// text files the user pastes into QQ Zone diaries, Qzone/<stem>_<n>.txt in GBK, a fixed number of
// products each. Every product is converted on the diary's own promotion position and goes into
// one diary only: cache/cf/rj.qz remembers the items of the diaries written.
//
// The generator runs on its own worker and reads the pool without changing it. The button stops
// it between rows; the diary being collected is then not written, and its products are not
// remembered, so a later run takes them again.
class QqDiary {
public:
    static constexpr std::string_view kStartCaption = "开始生成日记";
    static constexpr std::string_view kStopCaption = "停止生成日记";
    static constexpr std::string_view kSeenListName = "rj.qz";

    struct Deps {
        const ServiceConfig& services;
        const AppPaths& paths;
        const SettingsStore& settings;
        TopApiClient& api;
        AllianceSession& alliance;
        const MessageComposer& composer;
        const SendPool& pool;
        ActivityLog& log;
        MessageDialog& dialog;
        Shell& shell;
        Runtime& runtime;
    };

    // What the page shows of the generator. Each runs on the UI thread.
    struct View {
        std::function<void(bool running)> running; // the button's caption
        // 编辑框_日志提示: emptied when a run starts, then each new piece is appended to it, so a
        // long run does not redraw its whole text for every product.
        std::function<void(const std::string& more)> progress;
        std::function<void()> clearProgress;
    };

    // The page's two boxes, read when a run starts.
    struct Options {
        std::string perDiary = "100"; // 编辑框_日志数量
        std::string stem = "QQ日记";  // 编辑框_日志文件名
    };

    QqDiary(Deps deps, View view);
    ~QqDiary();
    QqDiary(const QqDiary&) = delete;
    QqDiary& operator=(const QqDiary&) = delete;

    // 按钮_生成日记: starts a run after the start checks, or stops the one under way.
    void buttonClicked(const Options& options);
    // 按钮_日记保存目录
    void openFolder();
    bool running() const { return m_running; }
    // Asks the run under way to stop at its next step; idle() once it has ended. For the close:
    // a stopped run no longer asks the user anything.
    void requestStop() { m_worker.requestStop(); }
    bool idle() const { return m_worker.idle(); }

    // The text of the first failing start check; nullopt when a run may start.
    static std::optional<std::string> startProblem(const Settings& settings);
    std::filesystem::path diaryFile(std::string_view stem, int number) const;

private:
    struct Run;

    void run(std::stop_token stop, const Options& options);
    void writeDiary(Run& run, DiarySeenList& seen);
    void showProgress(std::string more);
    void post(std::function<void()> fn);

    Deps m_deps;
    View m_view;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_running = false; // on the UI thread
    int m_generation = 0;
    // Stopped and joined before anything above goes.
    WorkerSlot m_worker;
};

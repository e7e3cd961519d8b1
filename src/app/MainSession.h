#pragma once

#include "affiliate/ActivityPromotion.h"
#include "app/AbsentDesktop.h"
#include "app/HelperMailbox.h"
#include "app/SessionSaver.h"
#include "app/UiChannel.h"
#include "channels/GroupListActions.h"
#include "channels/GroupLists.h"
#include "channels/MobileTaobaoChannel.h"
#include "channels/QqBotChannel.h"
#include "channels/QqGroupChannel.h"
#include "channels/WeChatComposerFilters.h"
#include "channels/WeChatGroupChannel.h"
#include "compose/MessageComposer.h"
#include "engine/Broadcast.h"
#include "engine/ComposerMessageFilters.h"
#include "engine/ConvertingEntryPreparer.h"
#include "engine/MobileTaobaoChannelAdapter.h"
#include "engine/PlanRunner.h"
#include "engine/PostingReport.h"
#include "engine/QqBotChannelAdapter.h"
#include "engine/QqChannelAdapter.h"
#include "engine/SendEngine.h"
#include "engine/SendHealth.h"
#include "engine/WeChatChannelAdapter.h"
#include "engine/WindowClasses.h"
#include "log/ActivityLog.h"
#include "log/RunningClock.h"
#include "log/SentCounter.h"
#include "log/StatusLine.h"
#include "platform/Timer.h"
#include "pool/AutoClearTimer.h"
#include "pool/CoordinationFlags.h"
#include "pool/PoolFile.h"
#include "pool/PoolMemory.h"
#include "pool/SendPool.h"
#include "pool/SendPoolRows.h"
#include "settings/AppPaths.h"
#include "settings/SealedLoginFile.h"
#include "settings/SettingsStore.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class AllianceActions;
class AllianceSession;
class CoolqActions;
class DataSources;
class GroupHealthWindow;
class GuiMessageDialog;
class MainWindow;
class MobileTaobaoActions;
class OrderReading;
class PlanPage;
class QqBotGroupAdder;
class Platform;
class SettingsBinder;
class ToolsSection;
class TopApiClient;
struct BrandingBlock;
struct ServiceConfig;

// Everything that lives while the main window is open: the activity log and status line, the
// settings, the send pool and the window with its pages. Built on the UI thread.
class MainSession {
public:
    MainSession(const AppPaths& paths, Platform& platform, GuiMessageDialog& dialog,
                const BrandingBlock& branding, const ServiceConfig& services);
    ~MainSession();

    // Shows the main window, then has a worker request the settings load and the pool load from
    // the UI thread; loaded runs on the UI thread once both are done.
    void show(std::function<void()> loaded = {});
    // Runs after the confirmed close has saved and ended the helpers (the program then ends).
    void setQuitHandler(std::function<void()> quit);
    // 开始发送 as the button gives it, through the same checks.
    void startSending() { startClicked(); }
    // What the confirmed close does, without the question: the runs end, everything is saved,
    // the helpers this program started end, then the quit handler runs.
    void closeWithoutAsking() { closeConfirmed(); }
    // Reads the settings and lists from the files again, as the start does, and restarts the
    // timers and the collection feed by what they say; the pool and the runs under way stay. Only
    // once both loads have ended.
    void reloadSettings();

    MainWindow& window() { return *m_window; }
    ActivityLog& log() { return m_log; }
    SettingsStore& settings() { return m_settings; }
    SendPool& pool() { return m_pool; }
    HelperMailbox& mailbox() { return m_mailbox; }
    AllianceSession& alliance() { return *m_alliance; }
    TopApiClient& topApi() { return *m_topApi; }
    AllianceActions& allianceActions() { return *m_allianceActions; }
    GroupLists& groupLists() { return m_groupLists; }
    // The chat-client channels; nullptr when the platform has no desktop.
    QqGroupChannel* qqChannel();
    WeChatGroupChannel* weChatChannel();
    // The QQ bot's channel; nullptr when no bot is configured.
    QqBotChannel* qqBot() { return m_qqBot.get(); }
    // 添加QQ群 through the QQ bot.
    QqBotGroupAdder& qqBotGroups() { return *m_qqBotGroups; }
    MobileTaobaoChannel& mobileTaobao() { return *m_mobileTaobao; }
    ActivityPromotion& promotion() { return m_promotion; }
    SendEngine& engine() { return *m_engine; }
    // The send records: daily counts, last outcomes and pauses of every channel and group.
    SendHealth& sendHealth() { return *m_health; }
    PlanRunner& planRunner() { return *m_runner; }
    SessionSaver& saver() { return m_saver; }
    // The entries the engine posted this session, as 标签_已发 shows them.
    const SentCounter& sentCounter() const { return m_sentCounter; }
    CoolqActions& coolq() { return *m_coolq; }

private:
    void buildAlliance();
    void createChannels(const ServiceConfig& services);
    void buildPages(const AppPaths& paths, const std::string& announcementPage);
    void buildGroupPages();
    // 发送状况: the one window of each group's health, made on the first press.
    void openHealthWindow();
    void buildOrdersPage();
    void buildMobileTaobao(const ServiceConfig& services);
    void load();
    void startAutoClear();
    void buildEngine(const ServiceConfig& services);
    void buildPictures(const ServiceConfig& services);
    void buildPreparer(const ServiceConfig& services);
    void startClicked();
    void closeConfirmed();
    // Ends the plan runner's, the engine's and the alliance's runs for good, a broadcast included.
    // Their workers may be inside a clipboard call or a question that waits for the UI thread, so
    // the UI thread keeps serving until every one of them is gone.
    void endRuns();
    // The confirmed close's save: the UI thread keeps serving until it is written.
    void saveBeforeQuitting();

    const AppPaths& m_paths;
    Platform& m_platform;
    GuiMessageDialog& m_dialog;
    const ServiceConfig& m_services;

    StatusLine m_statusLine;
    SentCounter m_sentCounter;
    ActivityLog m_log;
    // The alliance's and the sending account's logins, kept between runs.
    SealedLoginFile m_allianceLogin;
    SealedLoginFile m_mobileLogin;
    std::unique_ptr<Timer> m_autoClearTimer;    // 时钟_清空发送池
    std::unique_ptr<Timer> m_selfSelectedTimer; // 时钟_自选
    std::unique_ptr<Timer> m_cloudTimer;        // 时钟_云端
    SettingsStore m_settings;
    std::mutex m_poolWriteMutex;
    PoolFile m_poolFile;
    PoolMemory m_poolMemory;
    CoordinationFlags m_flags;
    SendPool m_pool;
    AutoClearTimer m_autoClear;
    HelperMailbox m_mailbox;
    RunningClock m_runningClock;
    MessageComposer m_composer;
    GroupLists m_groupLists;
    SessionSaver m_saver{m_settings, m_groupLists, m_pool, m_log};
    GroupListActions m_groupActions;
    WeChatComposerFilters m_weChatFilters;
    // Without a display the engine still has channels, over a desktop without windows, so that
    // its window checks refuse them.
    AbsentDesktop m_absentDesktop;
    std::unique_ptr<QqGroupChannel> m_qq;
    std::unique_ptr<WeChatGroupChannel> m_weChat;
    std::unique_ptr<QqBotChannel> m_qqBot; // set when a QQ bot is configured

    std::unique_ptr<MainWindow> m_window;
    SettingsBinder* m_binder = nullptr;
    PlanPage* m_plans = nullptr;
    QqBotGroupAdder* m_qqBotGroups = nullptr; // owned by the window
    std::function<void()> m_quit;
    std::shared_ptr<UiChannel> m_channel;          // workers' way back to the UI thread
    std::atomic<unsigned long long> m_windowId{0}; // the shown main window's, for the login helper
    std::unique_ptr<AllianceSession> m_alliance;
    std::unique_ptr<TopApiClient> m_topApi;
    std::unique_ptr<AllianceActions> m_allianceActions;
    std::unique_ptr<OrderReading> m_orderReading; // 订单: stopped before the session goes
    std::unique_ptr<CoolqActions> m_coolq;        // QQ-group monitoring

    // Posting: the send engine and the scheduled plans over the channels.
    std::unique_ptr<QqChannelAdapter> m_qqAdapter;
    std::unique_ptr<WeChatChannelAdapter> m_weChatAdapter;
    std::unique_ptr<QqBotChannelAdapter> m_qqBotAdapter;
    std::unique_ptr<MobileTaobaoChannel> m_mobileTaobao;
    std::unique_ptr<MobileTaobaoActions> m_mobileTaobaoActions;
    std::unique_ptr<MobileTaobaoChannelAdapter> m_mobileTaobaoAdapter;
    ComposerMessageFilters m_messageFilters{m_composer};
    std::unique_ptr<PostingReport> m_report;
    SendPoolRows m_poolRows{m_pool};
    ActivityPromotion m_promotion;
    PictureServiceMaker m_pictures;
    std::unique_ptr<ConvertingEntryPreparer> m_preparer;
    WindowClasses m_classes;
    std::unique_ptr<SendHealth> m_health;
    std::unique_ptr<SendEngine> m_engine;
    std::unique_ptr<Broadcast> m_broadcast;
    std::unique_ptr<PlanRunner> m_runner;
    std::unique_ptr<ToolsSection> m_tools;  // the 工具 page, the diary and the announcement
    std::unique_ptr<DataSources> m_sources; // the 数据 page's deal sources

    std::unique_ptr<GroupHealthWindow> m_healthWindow; // over the send records: goes before them

    // Joined before anything above goes.
    std::jthread m_loader;
    std::jthread m_autoClearRun;
    std::jthread m_clockThread;
};

#pragma once

#include "app/UiChannel.h"
#include "pool/SendPool.h"
#include "sources/CollectionFeed.h"
#include "sources/DealSourceClient.h"
#include "sources/RecommendedDeals.h"
#include "sources/RecommendedDealsHelper.h"

#include <functional>
#include <memory>
#include <string>

class ActivityLog;
class AppPaths;
class CloudDataPage;
class HelperMailbox;
class MainWindow;
class MessageDialog;
class Platform;
class PoolMemory;
class PoolSearchBar;
class QWidget;
class SelfSelectedPage;
class SettingsBinder;
class SettingsStore;
class Timer;
struct ServiceConfig;

// The deal sources of the 数据 page as the main window has them: the maker's deal service (云端
//数据, 自选数据 and the search row under the pool list), the collection-group feed and the
// recommended-deals helper with its mailbox. Lives on the UI thread; its runs work on workers of
// their own, which stop() ends.
class DataSources {
public:
    struct Deps {
        const AppPaths& paths;
        Platform& platform;
        MessageDialog& dialog;
        const ServiceConfig& services;
        SettingsStore& settings;
        SendPool& pool;
        PoolMemory& memory;
        ActivityLog& log;
        HelperMailbox& mailbox;
        Timer& cloudTimer;        // 时钟_云端
        Timer& selfSelectedTimer; // 时钟_自选
        std::function<std::string()> windowHandle;
    };

    // Registers the mailbox "haodantuijian".
    explicit DataSources(Deps deps);
    ~DataSources();

    // Puts in the sub-pages 云端数据 and 自选数据 and the search row under the pool list, and binds
    // their settings.
    void addPages(MainWindow& window, SettingsBinder& binder, QWidget& poolPage);
    // The settings were loaded: the category list shows them.
    void settingsLoaded();
    // The pool was loaded: the collection feed starts when its box is ticked, and the
    // recommended-deals helper starts.
    void poolLoaded();
    // The settings were read again: the collection feed follows its box as the files have it.
    void settingsReloaded();
    // What the pool's auto-clear starts again.
    SendPool::AutoClearFollowUp autoClearFollowUp();
    // Ends every run; nothing starts afterwards.
    void stop();

    DealSourceClient& deals() { return m_deals; }
    CollectionFeed& feed() { return m_feed; }

private:
    void connectCloudPage();
    void connectSelfSelectedPage();
    void connectSearchBar();
    void runStateChanged(DealSourceClient::Run run, bool running);

    Deps m_deps;
    std::shared_ptr<UiChannel> m_channel;
    std::unique_ptr<Timer> m_collectionTimer; // 时钟_采集群
    RecommendedDeals m_recommended;
    RecommendedDealsHelper m_helper;
    CloudDataPage* m_cloudPage = nullptr;
    SelfSelectedPage* m_selfSelectedPage = nullptr;
    PoolSearchBar* m_searchBar = nullptr;
    // Last: their workers stop before the rest goes.
    CollectionFeed m_feed;
    DealSourceClient m_deals;
};

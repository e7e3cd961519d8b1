#pragma once

#include "log/ActivityLog.h"
#include "platform/MessageDialog.h"
#include "platform/Timer.h"
#include "pool/PoolMemory.h"
#include "pool/SendPool.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "sources/DealQuery.h"
#include "sources/DealRecord.h"

#include "sources/SourceWorker.h"

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The maker's deal service as a source of the send pool: the cloud update (the curated deals of
// the ticked categories), the self-selected sync (what the user pushed to his account on the
// maker's product site) and the coupon search. Each new deal is appended to the pool as a linked
// text; the item ids taken are remembered in cache/cf/yd.qz (cloud and search) and zx.qz
// (self-selected), so that a deal is queued once.
//
// Every run works on a worker of its own that watches its stop token; a run does not overlap
// itself. The cloud and self-selected runs stop their timer while they work and re-arm it at
// their end when their option is still on.
class DealSourceClient {
public:
    enum class Run { Cloud, SelfSelected, Search };

    static constexpr int kTimeoutMs = 8000;
    static constexpr int kProbeTries = 3;
    static constexpr int kCloudPageCap = 20;
    static constexpr int kFirstRunMs = 5000;
    static constexpr int kCloudPeriodMs = 3'600'000;
    static constexpr int kSelfSelectedPeriodMs = 180'000;

    static constexpr std::string_view kCloudSource = "青鸟（云数据）";
    static constexpr std::string_view kSelfSelectedSource = "青鸟（自选数据）";
    static constexpr std::string_view kSearchSource = "青鸟（云搜索）";
    static constexpr std::string_view kCloudOn = "开启自动更新云端数据，一小时同步一次数据。";
    static constexpr std::string_view kCloudOff = "已关闭自动更新云端数据。";
    static constexpr std::string_view kSelfSelectedOn = "开启自选数据同步，3分钟同步一次。";
    static constexpr std::string_view kSelfSelectedOff = "已关闭自选数据同步。";
    static constexpr std::string_view kNoAccount = "请设置青鸟账号！";
    static constexpr std::string_view kNoCategory = "云端数据更新失败，请选择商品分类！";
    static constexpr std::string_view kNotConfigured =
        "未配置青鸟数据服务地址（services.ini [maker] deal_service_base），无法获取青鸟数据！";
    static constexpr std::string_view kSiteNotConfigured =
        "未配置青鸟商品网站地址（services.ini [maker] product_site），无法打开！";

    struct Deps {
        const ServiceConfig& services;
        const SettingsStore& settings;
        SendPool& pool;
        PoolMemory& memory;
        ActivityLog& log;
        MessageDialog& dialog;
        Timer& cloudTimer;        // 时钟_云端
        Timer& selfSelectedTimer; // 时钟_自选
    };

    // The search row's texts, taken when the search starts (they are not settings).
    struct Search {
        std::string keyword;
        DealQuery query;
    };

    // Takes over the ticks of both timers.
    explicit DealSourceClient(Deps deps);
    // Stops every run and waits for it.
    ~DealSourceClient();
    DealSourceClient(const DealSourceClient&) = delete;
    DealSourceClient& operator=(const DealSourceClient&) = delete;

    // Each starts its run on a new worker; false when that run is still under way (or the client
    // was stopped). Any thread.
    bool startCloudUpdate();
    bool startSelfSelectedSync();
    bool startSearch(Search search);

    // 选择框_开始自动更新云端 was ticked or cleared by the user.
    void cloudOptionClicked(bool ticked);
    // 选择框_开始同步自选 was ticked or cleared by the user. Ticking it without an account is
    // refused with a message: false, and the box is to be cleared again.
    bool selfSelectedOptionClicked(bool ticked);

    // What the pool's auto-clear starts again, from the options as they are now.
    SendPool::AutoClearFollowUp autoClearFollowUp();

    // Runs on the worker when a run starts (true) and when it has ended (false).
    using RunObserver = std::function<void(Run, bool running)>;
    void setRunObserver(RunObserver observer);
    bool running(Run run) const;
    // Waits until no run is under way.
    void waitUntilIdle();
    // Stops every run and waits for it; nothing starts afterwards.
    void stop();

private:
    static constexpr std::size_t kRuns = 3;
    // What one run took in.
    struct Taken {
        PoolMemory::File file;
        std::string_view source;
        std::vector<std::string> ids;
    };

    bool start(Run run, std::function<void(std::stop_token)> body);
    void cloudRun(std::stop_token stop);
    void selfSelectedRun(std::stop_token stop);
    void searchRun(const Search& search, std::stop_token stop);

    // Up to kProbeTries requests until one names a page count above 0; probe builds the query
    // anew for every try.
    int probePages(const std::function<std::string()>& probe, std::stop_token stop) const;
    // Appends the records not taken before; the number of new deals.
    std::size_t take(const std::vector<DealRecord>& records, Taken& taken);
    std::string get(const std::string& pathAndQuery, std::stop_token stop) const;
    void notify(Run run, bool running);

    Deps m_deps;
    std::mutex m_observerMutex;
    RunObserver m_observer;
    std::array<SourceWorker, kRuns> m_workers; // last: they stop before the rest goes
};

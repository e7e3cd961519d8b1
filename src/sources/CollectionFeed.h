#pragma once

#include "log/ActivityLog.h"
#include "platform/Runtime.h"
#include "platform/Timer.h"
#include "pool/SendPool.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "sources/FeedRecord.h"
#include "sources/SourceWorker.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>

// The maker's collection group, read through its group feed: while 选择框_采集群_青鸟商品采集群 is
// ticked, every tick of 时钟_采集群 polls the feed on a worker and queues each new message of the
// collection group that carries a link, its pictures fetched into cache/images. The ids handled
// are remembered for the session, so a message is taken once.
class CollectionFeed {
public:
    static constexpr int kFirstPollMs = 1000;
    static constexpr int kPollPeriodMs = 10'000;
    static constexpr int kTimeoutMs = 8000;
    static constexpr int kDealGapMs = 5000;
    static constexpr std::string_view kSource = "青鸟商品采集群【爆款/高转化】";
    static constexpr std::string_view kArrived =
        "收到一条来自监控Q群：青鸟商品采集群【爆款/高转化】发送的数据！";
    static constexpr std::string_view kNotConfigured =
        "未配置采集群数据地址或采集群号（services.ini [maker] "
        "group_feed_url、collection_group），不采集青鸟商品采集群。";

    struct Deps {
        const ServiceConfig& services;
        const SettingsStore& settings;
        SendPool& pool;
        ActivityLog& log;
        Runtime& runtime;                  // waits, the clock and the random letters of picture names
        Timer& timer;                      // 时钟_采集群
        std::filesystem::path cacheFolder; // cache/: pictures go to its images folder
    };

    // Takes over the timer's ticks.
    explicit CollectionFeed(Deps deps);
    ~CollectionFeed();
    CollectionFeed(const CollectionFeed&) = delete;
    CollectionFeed& operator=(const CollectionFeed&) = delete;

    // The check box was ticked or cleared, or the start-up hands over with the box as loaded:
    // the first poll comes a second later.
    void boxChanged(bool ticked);
    // Starts a poll on a worker; false while one is under way.
    bool poll();
    void waitUntilIdle();
    // Stops a poll under way and waits for it; nothing starts afterwards.
    void stop();

private:
    void run(std::stop_token stop);
    // Queues the record when it is new, of the collection group and carries a link; true when it
    // was queued.
    bool take(const FeedRecord& record, std::stop_token stop);
    // The picture lines of a content: fetched pictures as local files, local pieces kept when
    // they lie in the cache folder.
    std::string pictureLines(std::string_view content, std::stop_token stop);
    std::optional<std::string> fetchPicture(const std::string& url, std::stop_token stop);
    std::string pictureName();
    std::string get(const std::string& url, std::stop_token stop) const;

    Deps m_deps;
    std::mutex m_mutex;
    std::unordered_set<std::string> m_handled; // ids of the records taken this session
    bool m_saidNotConfigured = false;
    SourceWorker m_worker; // last: it stops before the rest goes
};

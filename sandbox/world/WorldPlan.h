#pragma once

#include "world/SampleDeal.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What the sandbox world is made of: the deals, the way each reaches the send pool, the simulated
// chat groups and mobile-Taobao groups they go to, and the promotion positions the links are made
// with.
struct WorldPlan {
    // Where a deal comes from: waiting in the pool file, posted in the monitored QQ group, offered
    // by the deal service's cloud update, or posted in the maker's collection group.
    enum class Source { Pool, MonitoredGroup, Cloud, CollectionGroup };

    std::vector<SampleDeal> deals;
    std::vector<std::string> qqGroups;
    std::vector<std::string> weChatGroups;
    std::vector<std::pair<std::string, std::string>> mobileGroups; // title, group id
    std::pair<std::string, std::string> qqPosition;                // name, PID
    std::pair<std::string, std::string> weChatPosition;            // name, PID
    std::pair<std::string, std::string> mobilePosition;            // name, PID
    // Conversions on the open-platform methods the live platform accepts; the deals' products
    // then have upgraded ids, and their old numeric ones are refused.
    bool currentMethods = false;
    // The QQ groups are posted through the world's QQ bot, its account a member of each of them,
    // instead of being pasted into the QQ client's chat windows; the bot's least time between
    // two messages of its account.
    bool qqThroughBot = false;
    int qqBotGapMs = 500;

    void useCurrentMethods();
    // The product's upgraded id, as the live platform gives it (for deals added later).
    static void upgrade(SampleDeal& deal);

    // The first dealCount deals of the catalogue; no deals at all when it has fewer.
    static WorldPlan make(std::size_t dealCount);
    // The sources take the deals in turn: pool, monitored group, cloud, collection group, pool, …
    static Source sourceOf(std::size_t dealIndex);
    // The number of the plan's QQ group at index, as the bot's account knows it.
    static std::string qqGroupNumber(std::size_t index);
    // The position as the PID combo boxes hold it: "name(pid)".
    static std::string pidText(const std::pair<std::string, std::string>& position);
    // The adzone of a PID "mm_<member>_<site>_<adzone>".
    static std::string adzone(const std::string& pid);
    // The site of a PID.
    static std::string site(const std::string& pid);
};

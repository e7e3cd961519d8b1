#pragma once

#include "fakes/FakeOneBot.h"
#include "helpers/qqbridge/QqBridge.h"
#include "world/SampleDeal.h"
#include "world/WorldPlan.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The QQ group the sandbox user monitors: a OneBot QQ bot (the fake) sits in it, its members post
// deals, and the QQ-bot bridge hands them to the program's monitoring server, as the bridge the
// program carries would. The bridge runs inside the world's process, beside the program.
class MonitoredGroup {
public:
    static constexpr const char* kGroupId = "700100200";
    static constexpr const char* kGroupName = "好物线报群";

    // Which deals of the plan reach the program through the group; the others wait in the pool file.
    static bool postedInGroup(std::size_t dealIndex)
    {
        return WorldPlan::sourceOf(dealIndex) == WorldPlan::Source::MonitoredGroup;
    }
    // The monitored-groups box as the program keeps it.
    static std::string monitoredGroups();

    explicit MonitoredGroup(std::function<void(const std::string&)> say);
    ~MonitoredGroup();

    // Starts the bot and the bridge towards the program's server; false with nothing started.
    bool start(std::uint16_t serverPort, const std::filesystem::path& configDir);
    // A member posts the deal with its picture; the formats alternate, as bots are set up either way.
    void post(const SampleDeal& deal, const std::string& pictureUrl);

private:
    std::function<void(const std::string&)> m_say;
    FakeOneBot m_bot;
    std::unique_ptr<QqBridge> m_bridge;
    std::size_t m_posted = 0;
};

#pragma once

#include "affiliate/AllianceSession.h"
#include "log/ActivityLog.h"
#include "log/StatusLine.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimTimer.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsFakes.h"
#include "settings/SettingsStore.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The program around an alliance session, on the simulated platform, with a temporary program
// folder. Build it on the test's thread: that thread plays the UI thread.
class AffiliateWorld {
public:
    AffiliateWorld();
    ~AffiliateWorld();

    // Creates the session; services must be set up first.
    AllianceSession& session();
    std::vector<std::string> statuses() const;
    std::vector<int> windowCodes() const;
    std::vector<std::string> logTexts() const; // oldest first
    void editSettings(const std::function<void(Settings&)>& edit) { settings.update(edit); }

    // Runs the UI thread's queue until done() holds; false after a few real seconds.
    bool pumpUntil(const std::function<bool()>& done);

    SimPlatform platform;
    std::filesystem::path root;
    AppPaths paths;
    ServiceConfig services;
    ActivityLog log{platform.runtime.clock()};
    StatusLine statusLine;
    FakeSecretBox secrets;
    SimTimer poolTimer{platform.runtime.time()};
    SimTimer syncTimer{platform.runtime.time()};
    SimTimer cloudTimer{platform.runtime.time()};
    SettingsStore settings;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_statuses;
    std::vector<int> m_codes;
    std::unique_ptr<AllianceSession> m_session;
};

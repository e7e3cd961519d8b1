#pragma once

#include "settings/AppPaths.h"
#include "settings/ListFile.h"
#include "settings/ServiceConfig.h"
#include "settings/Settings.h"
#include "world/WorldPlan.h"

#include <optional>
#include <string>
#include <vector>

class Runtime;
class SecretBox;

// The program folder of the sandbox world, written through the program's own writers:
// config/services.ini pointing at the fakes, the settings of a user who is logged in and
// authorised, with positions, templates, groups (mobile-Taobao ones too) and short pauses, and the
// deals waiting in the send pool.
class SandboxFolder {
public:
    struct Contents {
        const ServiceConfig& services;
        const WorldPlan& plan;
        std::string sessionValue;
        std::vector<std::string> pictureUrls; // one per deal of the plan
        std::vector<ListFile::Row> plans;     // scheduled plans (a day of sending)
        int autoClearMinutes = 0;             // 0: the pool's auto-clear stays off
        int riskCoolDownHours = 0; // how long a channel rests at a sign of risk control; 0: the default
    };

    // nullopt when everything was written, else what failed.
    static std::optional<std::string> write(const AppPaths& paths, const Contents& contents, Runtime& runtime,
                                            SecretBox& secrets);
    static Settings settings(const Contents& contents);
};

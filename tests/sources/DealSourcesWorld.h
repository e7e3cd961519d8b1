#pragma once

#include "fakes/ScriptedDialog.h"
#include "fakes/TinyPicture.h"
#include "log/ActivityLog.h"
#include "log/SentCounter.h"
#include "log/StatusLine.h"
#include "platform/sim/SimRuntime.h"
#include "pool/CoordinationFlags.h"
#include "pool/PoolFile.h"
#include "pool/PoolMemory.h"
#include "pool/SendPool.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsFakes.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A program folder in a temporary folder with the pool, its memory files, the settings and the
// log, on the virtual clock: what the deal sources work with.
struct DealSourcesWorld {
    TempDir root;
    SimRuntime runtime;
    StatusLine status;
    SentCounter sent;
    ActivityLog log{runtime.clock(), status, sent};
    ScriptedDialog dialog;
    FakeSecretBox secrets;
    std::unique_ptr<Timer> autoClearTimer = runtime.createTimer();
    std::unique_ptr<Timer> selfSelectedTimer = runtime.createTimer();
    std::unique_ptr<Timer> cloudTimer = runtime.createTimer();
    SettingsStore settings{root.path() / "config", secrets, log,
                           SettingsTimers{*autoClearTimer, *selfSelectedTimer, *cloudTimer}};
    std::mutex fileMutex;
    PoolFile file{root.path() / "config" / "fsc.qz", fileMutex};
    PoolMemory memory{root.path() / "cache" / "cf"};
    CoordinationFlags flags;
    SendPool pool{{file, memory, log, status, dialog, flags, root.path() / "cache"}};
    ServiceConfig services;

    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> out;
        for (const LogRow& row : log.rows()) {
            out.insert(out.begin(), row.text); // oldest first
        }
        return out;
    }

    // A memory file as the program wrote it (GBK on disk).
    std::string memoryFile(PoolMemory::File which) const
    {
        PoolMemory fresh(root.path() / "cache" / "cf");
        return fresh.text(which);
    }
};

#pragma once

#include "channels/GroupLists.h"
#include "log/ActivityLog.h"
#include "settings/SettingsStore.h"

#include <atomic>
#include <string_view>

// The one way the session reaches its files: 保存配置, the confirmed close and the 关机 plan all
// save here. A save takes what the session holds at that moment (the settings record with the
// live group lists folded in) and writes it, the pool included. Until the settings and the pool
// have been loaded a save is refused: it would write the form's defaults and an empty pool over
// the user's files.
class SessionSaver {
public:
    static constexpr std::string_view kNotLoaded = "设置和发送池还在加载，暂不保存！";

    SessionSaver(SettingsStore& settings, const GroupLists& groups, ActivityLog& log);

    // Both loads have ended: saving is allowed from now on.
    void loadsEnded();
    // Callable from any thread. False when refused (with a log line) or when a file could not be
    // written.
    bool save();

private:
    SettingsStore& m_settings;
    const GroupLists& m_groups;
    ActivityLog& m_log;
    std::atomic<bool> m_loaded{false};
};

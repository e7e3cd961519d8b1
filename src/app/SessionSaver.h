#pragma once

#include "channels/GroupLists.h"
#include "log/ActivityLog.h"
#include "pool/SendPool.h"
#include "settings/SettingsStore.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

// The one way the session reaches its files: 保存配置, the confirmed close and the 关机 plan all
// save here. A save takes what the session holds at that moment, on the calling thread (the
// settings record with the live group lists folded in, and the pool's rows), and a worker of its
// own writes it: with a hundred thousand rows in the pool the writing takes far longer than the
// user interface may stand still. Saves are written in order; one that is still waiting when a
// newer one comes is left out, the newer holding all it held. Until the settings and the pool
// have been loaded a save is refused: it would write the form's defaults and an empty pool over
// the user's files.
class SessionSaver {
public:
    static constexpr std::string_view kNotLoaded = "设置和发送池还在加载，暂不保存！";

    // Tells whether every file was written. Runs on the saver's worker.
    using Done = std::function<void(bool written)>;

    SessionSaver(SettingsStore& settings, const GroupLists& groups, SendPool& pool, ActivityLog& log);
    // Writes what is still waiting, then ends the worker.
    ~SessionSaver();

    // Both loads have ended: saving is allowed from now on.
    void loadsEnded();
    // Takes the snapshot and returns; done runs once it is written. False when refused (with a log
    // line; done does not run).
    bool saveInBackground(Done done = {});
    // Takes the snapshot and waits until it is written. Not on the UI thread, which must stay
    // free. False when refused or when a file could not be written.
    bool save();
    // Nothing waits to be written.
    bool idle() const;
    // Changes the record that is written (not the session's own): for options the session holds
    // off for a while that must stay as the user set them in the files.
    void setFileEdit(std::function<void(Settings&)> edit);

private:
    struct Job {
        std::shared_ptr<const Settings> settings;
        PoolSnapshot pool;
        std::vector<Done> done;
    };

    void run(std::stop_token stop);

    SettingsStore& m_settings;
    const GroupLists& m_groups;
    SendPool& m_pool;
    ActivityLog& m_log;
    std::atomic<bool> m_loaded{false};
    std::function<void(Settings&)> m_fileEdit;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::optional<Job> m_waiting;
    bool m_writing = false;
    std::jthread m_worker; // last: started once everything above exists
};

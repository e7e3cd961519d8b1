#pragma once

#include "log/ActivityLog.h"
#include "platform/SecretBox.h"
#include "platform/Timer.h"
#include "settings/SecretCodec.h"
#include "settings/Settings.h"
#include "settings/SettingsSchema.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class IniFile;

// The timers that loading starts when their options load ticked. Their ticks belong to the
// features that own them (pool auto-clear, self-selected sync, cloud update).
struct SettingsTimers {
    Timer& poolAutoClear;    // 时钟_清空发送池
    Timer& selfSelectedSync; // 时钟_自选
    Timer& cloudUpdate;      // 时钟_云端
};

// Holds every user option and loads and saves it in the configuration folder: config.qz (GBK
// profile file), one file per multi-line option, ydfl.qz (cloud categories) and the list files.
// Readers take immutable snapshots; edits replace the record whole, so a worker never sees a
// half-written value.
class SettingsStore {
public:
    SettingsStore(std::filesystem::path configDir, SecretBox& secrets, ActivityLog& log,
                  SettingsTimers timers);

    std::shared_ptr<const Settings> snapshot() const;
    void replace(Settings settings);
    // Copies the current record, applies edit and publishes the result; edits never overlap.
    void update(const std::function<void(Settings&)>& edit);

    // Reads the list files, the option files, ydfl.qz and (when it exists) config.qz, in that
    // order, then starts the timers whose options loaded ticked. Missing or damaged files read as
    // empty; it cannot fail.
    void load();
    // Writes every file whole and crash-safe, then the pool through the pool saver. False when a
    // file could not be written (that file keeps its old content). Saves never overlap.
    bool save();
    // Writes the files of a record taken earlier (a snapshot), without the pool.
    bool saveSettings(const Settings& s);
    // Writes the send pool's file; set by the pool's owner, run at the end of save().
    void setPoolSaver(std::function<bool()> saver);
    // Changes every loaded record before it is published: for options that a session holds off
    // whatever the files say. Set before the first load.
    void setLoadEdit(std::function<void(Settings&)> edit);

    const std::filesystem::path& configDir() const { return m_dir; }

private:
    std::string readText(std::string_view file) const;
    bool writeText(std::string_view file, std::string_view text) const;
    void loadLists(Settings& s) const;
    // The QQ list's group numbers, from their side file, into cell 4 of its rows.
    void loadGroupNumbers(std::vector<ListFile::Row>& rows) const;
    void loadOptionFiles(Settings& s) const;
    void loadCloudCategories(Settings& s) const;
    void loadIni(Settings& s, std::vector<SettingsSchema::SideEffect>& effects);
    void applyKey(Settings& s, const IniFile& ini, const SettingsSchema::IniKey& key);
    std::string openSecret(const SettingsSchema::IniKey& key, const std::string& stored);
    std::string storedSecret(const SettingsSchema::IniKey& key, const std::string& plain,
                             const std::string& previous);
    void runSideEffect(SettingsSchema::SideEffect effect, const Settings& s);
    bool saveIni(const Settings& s);

    std::filesystem::path m_dir;
    SecretCodec m_secrets;
    ActivityLog& m_log;
    SettingsTimers m_timers;

    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const Settings> m_current;
    std::mutex m_editMutex;
    std::mutex m_saveMutex;
    std::function<bool()> m_poolSaver;
    std::function<void(Settings&)> m_loadEdit;
    // Sealed values that could not be opened, by key: kept so that a save does not lose them.
    std::map<std::string, std::string, std::less<>> m_unopened;
};

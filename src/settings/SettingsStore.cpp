#include "settings/SettingsStore.h"

#include "settings/FileUtil.h"
#include "settings/GroupNumberFile.h"
#include "settings/IniFile.h"
#include "settings/ListFile.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <climits>

using namespace SettingsSchema;

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string flagText(bool on)
{
    return std::string(on ? kFlagOn : kFlagOff);
}

std::vector<std::string_view> splitCrLf(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(kCrLf); hit != std::string_view::npos; hit = text.find(kCrLf, pos)) {
        lines.push_back(text.substr(pos, hit - pos));
        pos = hit + kCrLf.size();
    }
    lines.push_back(text.substr(pos));
    return lines;
}

} // namespace

SettingsStore::SettingsStore(std::filesystem::path configDir, SecretBox& secrets, ActivityLog& log,
                             SettingsTimers timers)
    : m_dir(std::move(configDir)), m_secrets(secrets), m_log(log), m_timers(timers),
      m_current(std::make_shared<const Settings>())
{
}

std::shared_ptr<const Settings> SettingsStore::snapshot() const
{
    const std::lock_guard lock(m_snapshotMutex);
    return m_current;
}

void SettingsStore::replace(Settings settings)
{
    auto next = std::make_shared<const Settings>(std::move(settings));
    const std::lock_guard lock(m_snapshotMutex);
    m_current = std::move(next);
}

void SettingsStore::update(const std::function<void(Settings&)>& edit)
{
    const std::lock_guard lock(m_editMutex);
    Settings next = *snapshot();
    edit(next);
    replace(std::move(next));
}

void SettingsStore::setPoolSaver(std::function<bool()> saver)
{
    m_poolSaver = std::move(saver);
}

void SettingsStore::setLoadEdit(std::function<void(Settings&)> edit)
{
    const std::lock_guard saveLock(m_saveMutex);
    const std::lock_guard editLock(m_editMutex);
    m_loadEdit = std::move(edit);
}

std::string SettingsStore::readText(std::string_view file) const
{
    return TextUtil::gbkToUtf8(FileUtil::readFile(m_dir / file).value_or(std::string{}));
}

bool SettingsStore::writeText(std::string_view file, std::string_view text) const
{
    return FileUtil::writeFileAtomic(m_dir / file, TextUtil::utf8ToGbk(text));
}

// ---------------------------------------------------------------- loading

void SettingsStore::load()
{
    const std::lock_guard saveLock(m_saveMutex);
    const std::lock_guard editLock(m_editMutex);
    Settings s = *snapshot();
    loadLists(s);
    loadOptionFiles(s);
    loadCloudCategories(s);
    std::vector<SideEffect> effects;
    loadIni(s, effects);
    if (m_loadEdit) {
        m_loadEdit(s);
    }
    replace(s);
    for (const SideEffect effect : effects) {
        runSideEffect(effect, s);
    }
}

void SettingsStore::loadLists(Settings& s) const
{
    for (const ListFileSpec* list : listsLoadOrder()) {
        const std::filesystem::path path = m_dir / list->file;
        const std::optional<std::string> bytes = FileUtil::readFile(path);
        if (!bytes) {
            s.*list->member = {};
            continue;
        }
        const ListFile::Table table = ListFile::decodeTable(*bytes, list->columns);
        std::vector<ListFile::Row> rows;
        rows.reserve(table.rows());
        for (std::size_t r = 0; r < table.rows(); ++r) {
            rows.push_back(table.row(r));
        }
        if (list->member == &Settings::超级列表框_qq群) {
            loadGroupNumbers(rows);
        }
        s.*list->member = std::move(rows);
        if (table.damaged()) {
            const bool kept = ListFile::keepDamagedCopy(path, *bytes);
            m_log.add(std::string(list->title) + "文件已损坏，只读出前 " + std::to_string(table.rows()) +
                      " 条完整数据" +
                      (kept ? "，原文件另存为 " + ListFile::damagedCopyPath(path).filename().string() + "！"
                            : "，原文件无法另存！"));
        }
    }
}

void SettingsStore::loadGroupNumbers(std::vector<ListFile::Row>& rows) const
{
    const std::filesystem::path path = m_dir / GroupNumberFile::kFile;
    const std::optional<std::string> bytes = FileUtil::readFile(path);
    if (!bytes) {
        return;
    }
    const std::string title(GroupNumberFile::kTitle);
    const std::string name(GroupNumberFile::kFile);
    const ListFile::Table table = ListFile::decodeTable(*bytes, GroupNumberFile::kColumns);
    std::vector<ListFile::Row> side;
    side.reserve(table.rows());
    for (std::size_t r = 0; r < table.rows(); ++r) {
        side.push_back(table.row(r));
    }
    if (table.damaged()) {
        const bool kept = ListFile::keepDamagedCopy(path, *bytes);
        m_log.add(title + " " + name + " 已损坏，只读出前 " + std::to_string(table.rows()) + " 个群号" +
                  (kept ? "，原文件另存为 " + ListFile::damagedCopyPath(path).filename().string() + "！"
                        : "，原文件无法另存！"));
    }
    const GroupNumberFile::Attached attached = GroupNumberFile::attach(rows, side);
    if (attached.invalid > 0) {
        m_log.add(title + " " + name + " 中有 " + std::to_string(attached.invalid) +
                  " 个群号无法识别，已略过，这些QQ群按群名发送！");
    }
    if (attached.unmatched > 0) {
        m_log.add(title + " " + name + " 中有 " + std::to_string(attached.unmatched) +
                  " 个群号在QQ群列表里找不到对应的群（序号和群名都要相同），已略过！");
    }
}

void SettingsStore::loadOptionFiles(Settings& s) const
{
    for (const OptionFile& file : optionFiles()) {
        std::string text = readText(file.file);
        if (file.rule == FileRule::Always || !text.empty()) {
            s.*file.member = std::move(text);
        }
    }
    // The mobile-Taobao templates exist on disk from the first start on.
    for (const OptionFile& file : optionFiles()) {
        if (file.rule == FileRule::IfNotEmptyWriteBack) {
            writeText(file.file, s.*file.member);
        }
    }
}

void SettingsStore::loadCloudCategories(Settings& s) const
{
    const std::string text = readText(kCloudCategoryFile);
    if (text.empty()) {
        s.选择列表框_云端分类.fill(true);
        return;
    }
    const auto lines = splitCrLf(text);
    for (std::size_t i = 0; i < s.选择列表框_云端分类.size(); ++i) {
        s.选择列表框_云端分类[i] = i < lines.size() && lines[i] == kFlagOn;
    }
}

void SettingsStore::loadIni(Settings& s, std::vector<SideEffect>& effects)
{
    m_unopened.clear();
    const auto bytes = FileUtil::readFile(m_dir / kIniFile);
    if (!bytes) {
        return;
    }
    const IniFile ini = IniFile::parse(TextUtil::gbkToUtf8(*bytes));
    for (const IniKey& key : iniKeys()) {
        applyKey(s, ini, key);
        if (key.effect != SideEffect::None && s.*std::get<FlagMember>(key.member)) {
            effects.push_back(key.effect);
        }
    }
}

void SettingsStore::applyKey(Settings& s, const IniFile& ini, const IniKey& key)
{
    const std::string value = ini.value(key.section, key.key);
    if (const auto* flag = std::get_if<FlagMember>(&key.member)) {
        if (!value.empty()) {
            s.** flag = value != kFlagOff;
        }
        return;
    }
    std::string& field = s.*std::get<TextMember>(key.member);
    switch (key.rule) {
    case LoadRule::IfPresent:
        if (!value.empty()) {
            field = value;
        }
        break;
    case LoadRule::Always:
    case LoadRule::DropDown:
        field = key.form == Form::Secret ? openSecret(key, value) : value;
        break;
    case LoadRule::AlwaysElseDefault:
        field = value.empty() ? std::string(key.defaultValue) : value;
        break;
    case LoadRule::AlwaysElseCopy:
        field = value.empty() ? s.*key.copyFrom : value;
        break;
    }
}

std::string SettingsStore::openSecret(const IniKey& key, const std::string& stored)
{
    if (auto plain = m_secrets.open(stored)) {
        return std::move(*plain);
    }
    m_unopened[std::string(key.key)] = stored;
    m_log.add("配置文件中的" + std::string(key.key) + "无法解密，请重新填写！");
    return {};
}

void SettingsStore::runSideEffect(SideEffect effect, const Settings& s)
{
    switch (effect) {
    case SideEffect::PoolAutoClear: {
        const long long ms = static_cast<long long>(Settings::toNumber(s.编辑框_清空发送池时间)) * 60000;
        m_timers.poolAutoClear.setPeriod(static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX)));
        break;
    }
    case SideEffect::SelfSelectedSync:
        m_timers.selfSelectedSync.setPeriod(5000);
        m_log.add("开启自选数据同步，3分钟同步一次。");
        break;
    case SideEffect::CloudUpdate:
        m_timers.cloudUpdate.setPeriod(5000);
        m_log.add("开启自动更新云端数据，一小时同步一次数据。");
        break;
    case SideEffect::None:
        break;
    }
}

// ---------------------------------------------------------------- saving

bool SettingsStore::save()
{
    bool ok = saveSettings(*snapshot());
    if (m_poolSaver) {
        ok = m_poolSaver() && ok;
    }
    return ok;
}

bool SettingsStore::saveSettings(const Settings& s)
{
    const std::lock_guard lock(m_saveMutex);
    bool ok = true;
    for (const OptionFile* file : optionFilesSaveOrder()) {
        ok = writeText(file->file, s.*file->member) && ok;
    }
    std::string categories;
    for (const bool on : s.选择列表框_云端分类) {
        categories += flagText(on);
        categories += kCrLf;
    }
    ok = writeText(kCloudCategoryFile, categories) && ok;
    ok = saveIni(s) && ok;
    for (const ListFileSpec& list : lists()) {
        ok = ListFile::write(m_dir / list.file, s.*list.member, list.columns) && ok;
        if (list.member == &Settings::超级列表框_qq群) {
            ok = ListFile::write(m_dir / GroupNumberFile::kFile, GroupNumberFile::sideRows(s.*list.member),
                                 GroupNumberFile::kColumns) &&
                 ok;
        }
    }
    return ok;
}

bool SettingsStore::saveIni(const Settings& s)
{
    const auto bytes = FileUtil::readFile(m_dir / kIniFile);
    IniFile ini = bytes ? IniFile::parse(TextUtil::gbkToUtf8(*bytes)) : IniFile{};
    for (const std::string_view section : kSections) {
        for (const IniKey& key : iniKeys()) {
            if (!key.written || key.section != section) {
                continue;
            }
            std::string value;
            if (const auto* flag = std::get_if<FlagMember>(&key.member)) {
                value = flagText(s.**flag);
            } else if (key.form == Form::Secret) {
                value =
                    storedSecret(key, s.*std::get<TextMember>(key.member), ini.value(key.section, key.key));
            } else {
                value = s.*std::get<TextMember>(key.member);
            }
            ini.setValue(key.section, key.key, value);
        }
    }
    return FileUtil::writeFileAtomic(m_dir / kIniFile, TextUtil::utf8ToGbk(ini.serialise()));
}

std::string SettingsStore::storedSecret(const IniKey& key, const std::string& plain,
                                        const std::string& previous)
{
    const auto unopened = m_unopened.find(key.key);
    if (plain.empty()) {
        return unopened != m_unopened.end() ? unopened->second : std::string{};
    }
    if (auto sealed = m_secrets.seal(plain, previous)) {
        if (unopened != m_unopened.end()) {
            m_unopened.erase(unopened);
        }
        return std::move(*sealed);
    }
    m_log.add(std::string(key.key) + "无法加密，没有保存到配置文件！");
    return SecretCodec::isSealed(previous) ? previous : std::string{};
}

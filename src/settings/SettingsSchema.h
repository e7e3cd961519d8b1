#pragma once

#include "settings/Settings.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

// Where every option lives on disk and how it loads: the key table of config.qz, the option files
// and the list files. SettingsStore walks these tables; nothing else knows the keys.
namespace SettingsSchema {

using FlagMember = bool Settings::*;
using TextMember = std::string Settings::*;
using ListMember = std::vector<ListFile::Row> Settings::*;

enum class Form {
    Flag,   // "真" / "假"
    Text,   // as shown
    Secret, // text, sealed at rest
    Combo,  // the selected text of a combo box
};

enum class LoadRule {
    IfPresent,         // applied only when the key is present and not empty
    Always,            // a missing key gives an empty field
    DropDown,          // as Always; the GUI puts the value first in the drop-down list and selects it
    AlwaysElseDefault, // as Always, then the default when empty
    AlwaysElseCopy,    // as Always, then a copy of copyFrom when empty
};

enum class SideEffect { None, PoolAutoClear, SelfSelectedSync, CloudUpdate };

struct IniKey {
    std::string_view section;
    std::string_view key;
    std::string_view control;
    std::variant<FlagMember, TextMember> member;
    Form form;
    std::string_view defaultValue; // flags: "真" or "假"
    LoadRule rule;
    TextMember copyFrom = nullptr;
    bool written = true; // an older key is read, never written
    SideEffect effect = SideEffect::None;
};

enum class FileRule {
    Always,              // the file's text replaces the field, so a missing file empties it
    IfNotEmpty,          // an empty or missing file keeps the default
    IfNotEmptyWriteBack, // as IfNotEmpty, then the field is written back at once
};

struct OptionFile {
    std::string_view file;
    std::string_view control;
    TextMember member;
    FileRule rule;
    std::string_view defaultValue;
};

struct ListFileSpec {
    std::string_view file;
    std::string_view control;
    ListMember member;
    std::size_t columns;
    std::string_view title; // how the activity log names the list
};

inline constexpr std::string_view kFlagOn = "真";
inline constexpr std::string_view kFlagOff = "假";
inline constexpr std::string_view kIniFile = "config.qz";
inline constexpr std::string_view kCloudCategoryFile = "ydfl.qz";
inline constexpr std::string_view kPoolFile = "fsc.qz";
inline constexpr std::size_t kPoolColumns = 5;
inline constexpr std::array<std::string_view, 4> kSections = {"设置", "数据", "群发", "工具"};

// In load order.
std::span<const IniKey> iniKeys();
// In load order (the monitoring and text files, then the six templates).
std::span<const OptionFile> optionFiles();
// The option files in save order.
std::span<const OptionFile* const> optionFilesSaveOrder();
// In save order; listsLoadOrder() gives the load order.
std::span<const ListFileSpec> lists();
std::span<const ListFileSpec* const> listsLoadOrder();

// The member behind a control name; nullptr when the name is no such option.
FlagMember flagMember(std::string_view control);
TextMember textMember(std::string_view control);
// The form of a control's option (Text for option files); nullopt when unknown.
std::optional<Form> form(std::string_view control);

void applyDefaults(Settings& settings);

} // namespace SettingsSchema

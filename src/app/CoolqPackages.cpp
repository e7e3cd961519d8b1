#include "app/CoolqPackages.h"

#include "platform/Processes.h"
#include "platform/Waiter.h"
#include "settings/FileUtil.h"
#include "settings/IniFile.h"
#include "text/TextUtil.h"

#include <unzip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

extern "C" {
extern const char xd_cqair_zip_begin[];
extern const char xd_cqair_zip_end[];
extern const char xd_cqpro_zip_begin[];
extern const char xd_cqpro_zip_end[];
}

namespace {

constexpr std::string_view kPackageVersion = "2017.6.7";
constexpr int kEndRounds = 5;
constexpr int kEndWaitMs = 200;
constexpr std::size_t kMaxEntryBytes = 256 * 1024 * 1024;
constexpr unsigned kUnixHost = 3;
// The user's configuration while a new package is unpacked over it; a start-up cut short finds it
// here next time.
constexpr std::string_view kKeptConfig = "qqbridge.ini.previous";

// An entry name that stays inside the folder: relative, no "..", no drive or root.
std::optional<fs::path> safeEntry(const std::string& name)
{
    const fs::path path = fs::path(name).lexically_normal();
    if (name.empty() || path.is_absolute() || name.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    for (const fs::path& part : path) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    return path;
}

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

} // namespace

std::vector<CoolqPackages::Archive> CoolqPackages::embedded()
{
    return {
        {std::string(kLocalPackage), "CQair.zip",
         std::string_view(xd_cqair_zip_begin,
                          static_cast<std::size_t>(xd_cqair_zip_end - xd_cqair_zip_begin))},
        {std::string(kRemotePackage), "CQpro.zip",
         std::string_view(xd_cqpro_zip_begin,
                          static_cast<std::size_t>(xd_cqpro_zip_end - xd_cqpro_zip_begin))},
    };
}

std::string CoolqPackages::version(const std::vector<Archive>& archives)
{
    std::string all;
    for (const Archive& archive : archives) {
        all.append(archive.bytes);
    }
    return std::string(kPackageVersion) + "-" + TextUtil::md5Hex(all).substr(0, 12);
}

bool CoolqPackages::layOut(const AppPaths& paths, const std::vector<Archive>& archives, Processes& processes,
                           Waiter& waiter)
{
    const std::string wanted = version(archives);
    if (FileUtil::readFile(paths.coolqVersion()).value_or(std::string{}) == wanted) {
        return false;
    }
    // A running bridge holds its program file; it goes first, and gets a moment to go.
    // This folder's bridges only: another program folder's run on their own files.
    std::vector<std::string> programs;
    for (const Archive& archive : archives) {
        programs.push_back((paths.path(archive.folder) / kBridgeProgram).string());
    }
    const auto anyRunning = [&] {
        return std::any_of(programs.begin(), programs.end(), [&](const std::string& program) {
            return !processes.findStartedAs(program).empty();
        });
    };
    for (int round = 0; round < kEndRounds && anyRunning(); ++round) {
        for (const std::string& program : programs) {
            processes.endStartedAs(program);
        }
        waiter.wait(kEndWaitMs);
    }
    bool whole = true;
    for (const Archive& archive : archives) {
        const fs::path folder = paths.path(archive.folder);
        const fs::path config = folder / kBridgeConfig;
        const fs::path kept = folder / kKeptConfig;
        std::error_code ec;
        if (!fs::exists(kept, ec)) {
            if (const std::optional<std::string> user = FileUtil::readFile(config);
                user && !FileUtil::writeSecretFileAtomic(kept, *user)) {
                whole = false;
                continue;
            }
        }
        const fs::path zip = paths.path(archive.fileName);
        whole = FileUtil::writeFileAtomic(zip, archive.bytes) && unzip(zip, folder) && whole;
        fs::remove(zip, ec);
        // The user writes the bot's access token and secret into it: for the user's eyes only.
        fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write, ec);
        if (const std::optional<std::string> user = FileUtil::readFile(kept)) {
            const std::string defaults = FileUtil::readFile(config).value_or(std::string{});
            if (FileUtil::writeSecretFileAtomic(config, mergeConfig(*user, defaults))) {
                fs::remove(kept, ec);
            } else {
                whole = false;
            }
        }
    }
    return whole && FileUtil::writeFileAtomic(paths.coolqVersion(), wanted);
}

std::string CoolqPackages::mergeConfig(std::string_view user, std::string_view defaults)
{
    IniFile merged = IniFile::parse(user);
    std::string section;
    while (!defaults.empty()) {
        const std::size_t end = defaults.find('\n');
        const std::string_view line = TextUtil::trim(defaults.substr(0, end));
        defaults = end == std::string_view::npos ? std::string_view{} : defaults.substr(end + 1);
        if (line.starts_with('[') && line.ends_with(']')) {
            section = TextUtil::trim(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || line.starts_with(';') || line.starts_with('#') ||
            equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = TextUtil::trim(line.substr(0, equals));
        if (!key.empty() && !merged.find(section, key)) {
            merged.setValue(section, key, TextUtil::trim(line.substr(equals + 1)));
        }
    }
    return merged.serialise("\n");
}

bool CoolqPackages::unzip(const fs::path& zipFile, const fs::path& folder)
{
    const std::unique_ptr<void, ZipCloser> zip(unzOpen64(zipFile.c_str()));
    if (!zip) {
        return false;
    }
    bool whole = true;
    for (int at = unzGoToFirstFile(zip.get()); at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return false;
        }
        const std::optional<fs::path> entry = safeEntry(name);
        if (!entry || info.uncompressed_size > kMaxEntryBytes) {
            whole = false;
            continue;
        }
        std::error_code ec;
        const fs::path target = folder / *entry;
        if (std::string_view(name).ends_with('/')) {
            fs::create_directories(target, ec);
            continue;
        }
        std::string bytes(static_cast<std::size_t>(info.uncompressed_size), '\0');
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
            return false;
        }
        const int read =
            bytes.empty() ? 0
                          : unzReadCurrentFile(zip.get(), bytes.data(), static_cast<unsigned>(bytes.size()));
        // Closing checks the entry's CRC.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK || read != static_cast<int>(bytes.size())) {
            return false;
        }
        if (!FileUtil::writeFileAtomic(target, bytes)) {
            whole = false;
            continue;
        }
        const unsigned mode = (info.version >> 8) == kUnixHost ? (info.external_fa >> 16) & 0777 : 0644;
        fs::permissions(target, static_cast<fs::perms>(mode != 0 ? mode : 0644), ec);
    }
    return whole;
}

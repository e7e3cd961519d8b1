#include "settings/AppPaths.h"

#include "settings/InstallLayout.h"

#include <array>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr std::array<std::string_view, 13> kLayout = {
    "config",     "QQ群文件夹", "RUdiz", "cache", "cache/api", "cache/images", "cache/quan",
    "cache/item", "cache/cf",   "CQair", "CQPro", "Qzone",     "html",
};

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

bool nonEmpty(const std::optional<std::string>& s)
{
    return s && !s->empty();
}

bool writableDir(const std::filesystem::path& dir)
{
    return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

} // namespace

AppPaths::AppPaths(std::filesystem::path root) : m_root(std::move(root)) {}

std::filesystem::path AppPaths::resolveRoot(const RootSources& sources)
{
    if (sources.rootOption && !sources.rootOption->empty()) {
        return *sources.rootOption;
    }
    if (nonEmpty(sources.rootVariable)) {
        return *sources.rootVariable;
    }
    if (!sources.installedProgram && writableDir(sources.executableDir)) {
        return sources.executableDir;
    }
    if (nonEmpty(sources.xdgDataHome)) {
        return std::filesystem::path(*sources.xdgDataHome) / "xuediao";
    }
    return std::filesystem::path(sources.home.value_or("")) / ".local/share/xuediao";
}

AppPaths::RootSources AppPaths::fromProcess(std::span<const std::string> args)
{
    RootSources sources;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--root" && i + 1 < args.size()) {
            sources.rootOption = args[i + 1];
        } else if (args[i].starts_with("--root=")) {
            sources.rootOption = args[i].substr(7);
        }
    }
    sources.rootVariable = variable("XUEDIAO_ROOT");
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        sources.executableDir = exe.parent_path();
        sources.installedProgram = InstallLayout::forExecutable(exe).installed();
    }
    sources.xdgDataHome = variable("XDG_DATA_HOME");
    sources.home = variable("HOME");
    return sources;
}

AppPaths AppPaths::resolve(std::span<const std::string> args)
{
    return AppPaths(resolveRoot(fromProcess(args)));
}

std::span<const std::string_view> AppPaths::layout()
{
    return kLayout;
}

bool AppPaths::createLayout() const
{
    bool ok = true;
    for (const std::string_view folder : kLayout) {
        std::error_code ec;
        std::filesystem::create_directories(path(folder), ec);
        ok = ok && std::filesystem::is_directory(path(folder), ec);
    }
    return ok;
}

std::filesystem::path AppPaths::path(std::string_view relative) const
{
    std::string p(relative);
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    while (!p.empty() && p.front() == '/') {
        p.erase(0, 1);
    }
    return p.empty() ? m_root : m_root / p;
}

std::filesystem::path AppPaths::configFile(std::string_view name) const
{
    return config() / safeFileName(name);
}

std::filesystem::path AppPaths::cacheFile(std::string_view folder, std::string_view name) const
{
    return path(folder) / safeFileName(name);
}

std::string AppPaths::safeFileName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const bool unsafe = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                            c == '<' || c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20;
        out += unsafe ? '_' : c;
    }
    // "." and ".." name the folder itself or its parent.
    if (out.find_first_not_of('.') == std::string::npos) {
        out = std::string(out.size(), '_');
    }
    return out.empty() ? "_" : out;
}

std::filesystem::path AppPaths::helperProgram(std::string_view configured) const
{
    if (configured.empty()) {
        return {};
    }
    const std::filesystem::path given{std::string(configured)};
    return given.is_absolute() ? given : path(configured);
}

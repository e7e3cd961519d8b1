#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every path of the program, resolved from one root: the program folder. Documented paths such as
// "cache\api" are written with "/" here.
class AppPaths {
public:
    // What decides the root, gathered from the process by fromProcess() or given by tests.
    struct RootSources {
        std::optional<std::filesystem::path> rootOption; // --root DIR
        std::optional<std::string> rootVariable;         // XUEDIAO_ROOT
        std::filesystem::path executableDir;
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        // An installed program never writes beside itself, even where it could (as root, or
        // unpacked into a writable tree).
        bool installedProgram = false;
    };

    explicit AppPaths(std::filesystem::path root);

    // --root DIR (or --root=DIR), else XUEDIAO_ROOT, else the executable's folder when it is
    // writable and the program is not installed (portable use), else $XDG_DATA_HOME/xuediao
    // (~/.local/share/xuediao).
    static std::filesystem::path resolveRoot(const RootSources& sources);
    static RootSources fromProcess(std::span<const std::string> args);
    static AppPaths resolve(std::span<const std::string> args);

    // The folders laid out at every start, relative to the root.
    static std::span<const std::string_view> layout();
    // Creates every missing folder of the layout; false when one could not be created.
    bool createLayout() const;

    const std::filesystem::path& root() const { return m_root; }
    // A documented relative path ("config\fsc.qz" or "config/fsc.qz") under the root.
    std::filesystem::path path(std::string_view relative) const;

    std::filesystem::path config() const { return path("config"); }
    std::filesystem::path configFile(std::string_view name) const;
    std::filesystem::path services() const { return path("config/services.ini"); }
    std::filesystem::path pool() const { return path("config/fsc.qz"); }
    std::filesystem::path cookie() const { return path("config/cookie.qz"); }
    // The logins kept between runs, sealed.
    std::filesystem::path allianceLogin() const { return path("config/alliance-login.qz"); }
    std::filesystem::path mobileLogin() const { return path("config/mobile-login.qz"); }
    std::filesystem::path coolqVersion() const { return path("config/cqbb.qz"); }
    std::filesystem::path cache() const { return path("cache"); }
    std::filesystem::path cacheApi() const { return path("cache/api"); }
    std::filesystem::path cacheImages() const { return path("cache/images"); }
    std::filesystem::path cacheQuan() const { return path("cache/quan"); }
    std::filesystem::path cacheItem() const { return path("cache/item"); }
    std::filesystem::path cacheMemory() const { return path("cache/cf"); }
    std::filesystem::path qqGroupShortcuts() const { return path("QQ群文件夹"); }
    std::filesystem::path helpers() const { return path("RUdiz"); }
    std::filesystem::path coolqAir() const { return path("CQair"); }
    std::filesystem::path coolqPro() const { return path("CQPro"); }
    std::filesystem::path qzone() const { return path("Qzone"); }
    std::filesystem::path html() const { return path("html"); }

    // A helper program as services.ini names it: an absolute path stays as it is, anything else
    // lies under the root ("RUdiz/RudozurAzeza"). Empty when none is configured.
    std::filesystem::path helperProgram(std::string_view configured) const;

    // A file in one of the cache folders named from outside input (an item id, a URL): every
    // character that could leave the folder or is unsafe in a file name becomes "_".
    std::filesystem::path cacheFile(std::string_view folder, std::string_view name) const;
    static std::string safeFileName(std::string_view name);

private:
    std::filesystem::path m_root;
};

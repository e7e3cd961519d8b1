#pragma once

#include "log/ServiceStatus.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class Clock;
class MainSession;

// What the service does, kept where `xuediao --status` reads it: at every tick it looks at the
// session, logs a login lost since the last look, prints the pool's counts when they changed, and
// rewrites the status file (whole, a temporary file renamed over it) when what it says changed or
// it is due again. Ticks come from the UI thread.
class ServiceStatusKeeper {
public:
    static constexpr auto kRefresh = std::chrono::seconds(5);
    static constexpr std::string_view kMobileLoginLost =
        "手淘发单账号的登录失效了，服务模式不能打开登录窗口：手淘群暂停，其它照常；请在窗口版里重新登录后"
        "再启动服务！";

    struct Deps {
        MainSession& session;
        const Clock& clock;
        std::filesystem::path file;
        long pid;            // the writer, as the folder's lock records its holder
        std::string started; // likewise
        // The QQ and WeChat groups' states, which depend on what the service held off.
        std::function<std::vector<ServiceStatus::Channel>()> desktopChannels;
        // One line of standard output, time-stamped.
        std::function<void(const std::string&)> print;
    };

    explicit ServiceStatusKeeper(Deps deps);

    void tick(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // The status as the next write would hold it, without the time of writing.
    ServiceStatus collect() const;
    // The service ends: its status goes with it.
    void remove();

private:
    Deps m_deps;
    ServiceStatus m_written; // as last written, without its time
    std::chrono::steady_clock::time_point m_writtenAt;
    bool m_mobileLost = false;
};

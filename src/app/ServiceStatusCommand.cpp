#include "app/ServiceStatusCommand.h"

#include "app/Application.h"
#include "log/ServiceStatus.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"

#include <iostream>

namespace ServiceStatusCommand {

Report read(const std::filesystem::path& root)
{
    const std::string folder = root.string();
    const std::string notRunning = "没有正在运行的雪貂服务（程序文件夹 " + folder + "）";
    const LinuxSingleInstance lock;
    const std::optional<SingleInstance::Holder> holder = lock.holder(folder, Application::kInstanceName);
    if (!holder)
        return {kNotRunning, notRunning + "。\n"};
    const std::optional<std::string> bytes = FileUtil::readFile(root / ServiceStatus::kFileName);
    const std::optional<ServiceStatus> status =
        bytes ? ServiceStatus::parse(*bytes) : std::optional<ServiceStatus>();
    // The holder may be the window, or a service that has not written its first status yet.
    if (!status || status->pid != holder->pid || status->started != holder->started) {
        return {kNotRunning, notRunning + "：pid " + std::to_string(holder->pid) + "（启动于 " +
                                 holder->started + "）正在使用它，但不是以服务运行，或还没有写出状态。\n"};
    }
    return {kRunning, status->describe()};
}

int run(const CommandLine& line)
{
    AppPaths::RootSources sources = AppPaths::fromProcess({});
    sources.rootOption = line.root;
    const Report report = read(std::filesystem::absolute(AppPaths::resolveRoot(sources)));
    std::cout << report.text << std::flush;
    return report.code;
}

} // namespace ServiceStatusCommand

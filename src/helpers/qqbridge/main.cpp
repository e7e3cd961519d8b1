// xuediao-qqbridge: hands the group messages of a OneBot v11 QQ bot to xuediao's QQ-group
// monitoring, in place of the old bot plug-in.
//
//   xuediao-qqbridge --config FILE [--server-port N] [--api-from-stdin]
#include "helpers/qqbridge/BridgeLog.h"
#include "helpers/qqbridge/QqBridge.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Arguments {
    std::string config;
    std::optional<std::uint16_t> serverPort;
    bool apiFromStdin = false;
};

std::optional<Arguments> parseArguments(const std::vector<std::string>& args)
{
    Arguments parsed;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--config" && i + 1 < args.size()) {
            parsed.config = args[++i];
        } else if (args[i] == "--server-port" && i + 1 < args.size()) {
            unsigned port = 0;
            const std::string& text = args[++i];
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
            if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) {
                return std::nullopt;
            }
            parsed.serverPort = static_cast<std::uint16_t>(port);
        } else if (args[i] == BridgeConfig::kApiFromStdin) {
            parsed.apiFromStdin = true;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.config.empty()) {
        return std::nullopt;
    }
    return parsed;
}

// What the program wrote on standard input; nullopt when it is more than a hand-over holds.
std::optional<std::string> readHandOver()
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > BridgeConfig::kHandOverLimit) {
            return std::nullopt;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv, argv + argc);
    const std::optional<Arguments> arguments = parseArguments(args);
    if (!arguments) {
        BridgeLog({}).add("usage: xuediao-qqbridge --config FILE [--server-port N] [--api-from-stdin]");
        return 2;
    }
    std::string error;
    std::optional<BridgeConfig> config = BridgeConfig::load(arguments->config, error);
    if (!config) {
        // Started by the program there is no terminal: the package's log says why.
        BridgeLog fallback(std::filesystem::path(arguments->config).parent_path() / "data" / "qqbridge.log");
        fallback.add("配置有误，桥接程序没有启动：" + error);
        return 1;
    }
    if (arguments->serverPort) {
        config->serverPort = *arguments->serverPort;
    }
    if (arguments->apiFromStdin) {
        const std::optional<std::string> handOver = readHandOver();
        if (!handOver || !config->takeHandOver(*handOver, error)) {
            BridgeLog(config->logFile)
                .add("配置有误，桥接程序没有启动：" + (handOver ? error : std::string("标准输入的内容过长")));
            return 1;
        }
    }
    BridgeLog log(config->logFile);
    QqBridge bridge(*config, [&log](const std::string& line) { log.add(line); });
    if (!bridge.start()) {
        return 1;
    }
    return QCoreApplication::exec();
}

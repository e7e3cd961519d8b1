#include "helpers/qqbridge/BridgeConfig.h"

#include "settings/FileUtil.h"
#include "settings/IniFile.h"

#include <charconv>

namespace {

std::optional<std::uint16_t> portValue(const std::string& text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool loopback(std::string_view host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

} // namespace

bool BridgeConfig::eventsFromOutside() const
{
    return !loopback(eventHost);
}

std::optional<BridgeConfig> BridgeConfig::parse(std::string_view text, const std::filesystem::path& folder,
                                                std::string& error)
{
    const IniFile ini = IniFile::parse(text);
    BridgeConfig config;
    const auto take = [&](std::string_view section, std::string_view key, std::string& into) {
        if (auto value = ini.find(section, key); value && !value->empty()) {
            into = *value;
        }
    };
    const auto takePort = [&](std::string_view section, std::string_view key, std::uint16_t& into) {
        const auto value = ini.find(section, key);
        if (!value || value->empty()) {
            return true;
        }
        const auto port = portValue(*value);
        if (!port) {
            error = std::string(key) + " 不是端口号：" + *value;
            return false;
        }
        into = *port;
        return true;
    };
    take("onebot", "api_url", config.apiUrl);
    while (config.apiUrl.ends_with('/')) {
        config.apiUrl.pop_back();
    }
    config.accessToken = ini.value("onebot", "access_token");
    take("onebot", "event_host", config.eventHost);
    take("onebot", "event_path", config.eventPath);
    config.secret = ini.value("onebot", "secret");
    if (!takePort("onebot", "event_port", config.eventPort) ||
        !takePort("xuediao", "server_port", config.serverPort)) {
        return std::nullopt;
    }
    if (!config.apiUrl.starts_with("http://") && !config.apiUrl.starts_with("https://")) {
        error = "api_url 必须以 http:// 或 https:// 开头：" + config.apiUrl;
        return std::nullopt;
    }
    if (!config.eventPath.starts_with('/')) {
        config.eventPath = '/' + config.eventPath;
    }
    if (config.eventsFromOutside() && config.secret.empty()) {
        error = "event_host 为 " + config.eventHost +
                " 时其他电脑也能上报消息，必须设置 secret（与QQ机器人的 secret 相同）";
        return std::nullopt;
    }
    std::string configDir = "../config";
    take("xuediao", "config_dir", configDir);
    config.configDir = (folder / configDir).lexically_normal();
    if (const std::string log = ini.value("xuediao", "log_file"); !log.empty()) {
        config.logFile = (folder / log).lexically_normal();
    }
    return config;
}

bool BridgeConfig::takeHandOver(std::string_view text, std::string& error)
{
    std::optional<std::string> url;
    std::optional<std::string> token;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // The values as they stand: a token may hold any character but a line break.
        if (line.starts_with("api_url=")) {
            url = std::string(line.substr(8));
        } else if (line.starts_with("access_token=")) {
            token = std::string(line.substr(13));
        }
    }
    if (!url || (!url->starts_with("http://") && !url->starts_with("https://"))) {
        error = "软件交给桥接程序的QQ机器人接口地址无法使用：" + url.value_or("（没有）");
        return false;
    }
    while (url->ends_with('/')) {
        url->pop_back();
    }
    apiUrl = std::move(*url);
    accessToken = token.value_or(std::string());
    return true;
}

std::optional<BridgeConfig> BridgeConfig::load(const std::filesystem::path& file, std::string& error)
{
    const std::optional<std::string> text = FileUtil::readFile(file);
    if (!text) {
        error = "无法读取配置文件：" + file.string();
        return std::nullopt;
    }
    return parse(*text, std::filesystem::absolute(file).parent_path(), error);
}

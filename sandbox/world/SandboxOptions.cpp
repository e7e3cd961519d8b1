#include "world/SandboxOptions.h"

#include <algorithm>
#include <charconv>

namespace {

std::optional<long> positive(const std::string& text)
{
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

const char* SandboxOptions::usage()
{
    return "usage: xuediao-sandbox [--headless] [--deals N] [--root DIR] [--timeout SECONDS]"
           " [--conversion documented|current] [--help]";
}

std::optional<SandboxOptions> SandboxOptions::parse(const std::vector<std::string>& args, std::string& error)
{
    SandboxOptions options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--headless") {
            options.headless = true;
            continue;
        }
        if (arg != "--deals" && arg != "--root" && arg != "--timeout" && arg != "--conversion") {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (arg == "--root") {
            options.root = value;
            continue;
        }
        if (arg == "--conversion") {
            if (value != "documented" && value != "current") {
                error = "--conversion takes documented or current, not " + value;
                return std::nullopt;
            }
            options.currentConversion = value == "current";
            continue;
        }
        const std::optional<long> number = positive(value);
        if (!number) {
            error = arg + " needs a positive whole number, not " + value;
            return std::nullopt;
        }
        if (arg == "--deals") {
            options.deals = static_cast<std::size_t>(*number);
        } else {
            options.timeoutSeconds = static_cast<int>(std::min<long>(*number, kMaxTimeoutSeconds));
        }
    }
    return options;
}

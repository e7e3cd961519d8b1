#include "helpers/qqbridge/BridgeConfig.h"
#include "sources/MonitorFilters.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

// The bridge's configuration file and the program's monitoring lists it reads: a configuration is
// either refused with a reason or usable (an http(s) API address without a trailing "/", and a
// secret whenever other machines may post events); the QQ bot's API handed over on standard input
// is taken only with an http(s) address; every monitored number is digits only. The first byte
// splits the rest into the two lists.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto config = BridgeConfig::parse(input, "/bridge", error);
    if (config) {
        check(config->apiUrl.starts_with("http://") || config->apiUrl.starts_with("https://"));
        check(!config->apiUrl.ends_with('/'));
        check(!config->eventsFromOutside() || !config->secret.empty());
    } else {
        check(!error.empty());
    }
    // What the program hands over on standard input: taken with a usable address, or refused.
    BridgeConfig handed;
    if (handed.takeHandOver(input, error)) {
        check(handed.apiUrl.starts_with("http://") || handed.apiUrl.starts_with("https://"));
        check(!handed.apiUrl.ends_with('/'));
        check(handed.apiUrl.find('\n') == std::string::npos &&
              handed.accessToken.find('\n') == std::string::npos);
    } else {
        check(!error.empty());
    }
    const std::size_t split = size == 0 ? 0 : data[0] % size;
    const MonitorFilters filters = MonitorFilters::fromFiles(input.substr(0, split), input.substr(split));
    for (const auto* numbers : {&filters.groups(), &filters.senders()}) {
        for (const std::string& number : *numbers) {
            check(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos);
        }
    }
    return 0;
}

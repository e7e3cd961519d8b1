#include "settings/ServiceConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// config/services.ini as the user may have edited it: any text reads, and what was read is written
// and read back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ServiceConfig config =
        ServiceConfig::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!(ServiceConfig::parse(config.fileText()) == config)) {
        std::abort();
    }
    return 0;
}

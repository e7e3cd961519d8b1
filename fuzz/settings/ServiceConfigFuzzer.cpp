#include "settings/ServiceConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// config/services.ini as the user may have edited it (or a disk cut it off): any text reads, and
// what was read is written and read back unchanged, with nothing left to note.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> notes;
    const ServiceConfig config =
        ServiceConfig::parse(std::string_view(reinterpret_cast<const char*>(data), size), &notes);
    notes.clear();
    if (!(ServiceConfig::parse(config.fileText(), &notes) == config) || !notes.empty()) {
        std::abort();
    }
    return 0;
}

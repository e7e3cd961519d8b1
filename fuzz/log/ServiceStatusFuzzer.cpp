#include "log/ServiceStatus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The service's status file as --status finds it (any bytes: a disk cut it off, someone edited
// it): it reads or is refused, and what it read is written and read back the same once written.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<ServiceStatus> read =
        ServiceStatus::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) {
        return 0;
    }
    (void)read->describe();
    const std::optional<ServiceStatus> written = ServiceStatus::parse(read->encode());
    if (!written || ServiceStatus::parse(written->encode()) != written) {
        std::abort();
    }
    return 0;
}

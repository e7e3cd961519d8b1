// Shortcut files come from the user's folder: any bytes must parse without harm.
#include "platform/linux/DesktopEntry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DesktopEntry entry = DesktopEntry::parse(text);
    (void)DesktopEntry::splitExec(entry.program);
    return 0;
}

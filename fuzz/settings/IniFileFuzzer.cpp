#include "settings/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Any text parses; a value written is read back as written (minus line breaks and the
// surrounding spaces and quotes the profile reader removes), and other keys keep their values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniFile ini = IniFile::parse(text);
    const auto before = ini.find("设置", "other");
    ini.setValue("设置", "key", "value 1");
    const IniFile reread = IniFile::parse(ini.serialise());
    if (reread.value("设置", "key") != "value 1" || reread.find("设置", "other") != before) {
        std::abort();
    }
    return 0;
}

// Open-platform answers come from the network: any bytes must read as a document or be refused,
// within the nesting limit, without harm.
#include "text/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Walks the whole tree, as a reader of an answer would.
std::size_t walk(const JsonValue& value)
{
    std::size_t size = value.text().size();
    for (const JsonValue& item : value.items()) {
        size += walk(item);
    }
    for (const auto& [name, member] : value.members()) {
        size += name.size() + walk(member) + value[name].text().size();
    }
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parsed = JsonValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed) {
        (void)walk(*parsed);
    }
    return 0;
}

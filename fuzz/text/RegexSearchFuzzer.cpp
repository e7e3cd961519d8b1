#include "text/RegexMatcher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The patterns the program searches deal texts and pages with, and a few that match empty text.
const std::array<std::string, 9> kPatterns = {
    R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%+-_:&=]*)?)",
    R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%:&=]*)?)",
    R"(<script[\s\S]*?</script>|<style[\s\S]*?</style>|<[^>]+>|&.{1,8};)",
    R"(\n\s*\r)",
    R"(<meta.+?charset=[^\w]?([-\w]+))",
    "",
    "^|$",
    R"((\w)?\b)",
    R"((a)|(b)?)",
};

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

// Input: one byte choosing the pattern, then the subject. Replacing every match by itself must
// give the subject back, and removing them must shorten it by exactly their lengths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string& pattern = kPatterns[data[0] % kPatterns.size()];
    const std::string_view subject(reinterpret_cast<const char*>(data + 1), size - 1);
    RegexMatcher re;
    const bool found = re.search(pattern, subject);
    check(found == (re.count() > 0));
    std::size_t matched = 0;
    for (int i = 1; i <= re.count(); ++i) {
        const std::string m = re.match(i);
        check(subject.find(m) != std::string_view::npos);
        matched += m.size();
    }
    check(re.replace("$&") == subject);
    check(re.replace("").size() == subject.size() - matched);
    return 0;
}

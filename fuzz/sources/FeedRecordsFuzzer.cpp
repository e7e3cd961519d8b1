#include "sources/FeedRecord.h"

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

// Input: a group-feed answer. Every value is cut before a quote and comma, after the last square
// bracket; a cleaned content never grows; pictures come from the content; taking them out never
// makes it longer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    for (const FeedRecord& record : FeedRecord::cutAll(answer)) {
        for (const std::string* value : {&record.id, &record.group, &record.number, &record.content}) {
            check(value->find("\",") == std::string::npos);
            check(value->find('[') == std::string::npos);
        }
        const std::string clean = FeedRecord::cleanContent(record.content);
        check(clean.size() <= record.content.size());
        for (const std::string& picture : FeedRecord::pictures(clean)) {
            check(!picture.empty() && clean.find(picture) != std::string::npos);
        }
        check(FeedRecord::withoutPictures(clean).size() <= clean.size());
    }
    return 0;
}

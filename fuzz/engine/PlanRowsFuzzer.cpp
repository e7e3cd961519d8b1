#include "engine/ScheduledPlan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// A hand-edited plan file: every row reads without crashing, and a plan stamped with today's date
// is never due again today, whatever its time text says.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const LocalDateTime now{2018, 1, 10, data[0] % 24, data[1] % 60, 0};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    for (ListFile::Row row : ListFile::decode(bytes, ScheduledPlan::kColumns)) {
        ScheduledPlan::isDue(row, now);
        row[ScheduledPlan::LastRun] = ScheduledPlan::dateText(now);
        if (ScheduledPlan::isDue(row, now))
            std::abort();
    }
    return 0;
}

#include "pool/SendPool.h"
#include "settings/FileUtil.h"

#include "fakes/FakeClock.h"
#include "fakes/ScriptedDialog.h"
#include "fakes/TempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// A pool over a program folder of its own, keeping the saved rows when asked.
struct Program {
    explicit Program(const std::filesystem::path& root) : root(root) {}

    std::filesystem::path root;
    FakeClock clock;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{clock, statusLine, sent};
    ScriptedDialog dialog{{MessageDialog::kCancel, MessageDialog::kCancel}}; // keep the old rows
    CoordinationFlags flags;
    std::mutex fileMutex;
    PoolFile file{root / "config" / "fsc.qz", fileMutex};
    PoolMemory memory{root / "cache" / "cf"};
    SendPool pool{{file, memory, log, statusLine, dialog, flags, root / "cache"}};
};

std::vector<std::string> cells(const std::vector<PoolEntry>& rows)
{
    std::vector<std::string> out;
    for (const PoolEntry& e : rows) {
        out.insert(out.end(), {e.status, e.images, e.text, e.source, e.kind});
    }
    return out;
}

} // namespace

// Any pool file loads without crashing into waiting rows only; a damaged one is kept aside whole
// beside it; and what was loaded, saved and loaded again by the next start is the same rows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TempDir folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path() / "config");
    check(FileUtil::writeFileAtomic(folder.path() / "config" / "fsc.qz", bytes));

    std::vector<PoolEntry> loaded;
    {
        const auto first = std::make_unique<Program>(folder.path());
        first->pool.load();
        loaded = first->pool.rows();
        for (const PoolEntry& e : loaded) {
            check(!e.isSent() && e.status == PoolEntry::kWaiting);
        }
        const auto damaged = FileUtil::readFile(folder.path() / "config" / "fsc.qz.damaged");
        check(!damaged || *damaged == bytes);
        check(first->pool.save());
    }
    const auto second = std::make_unique<Program>(folder.path());
    second->pool.load();
    check(cells(second->pool.rows()) == cells(loaded));
    return 0;
}

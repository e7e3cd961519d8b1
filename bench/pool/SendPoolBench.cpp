// The pool's operations on a pool of 100 000 rows, and the posted-item memory with 100 000 ids.
#include "pool/SendPool.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

constexpr std::size_t kRows = 100000;

class NoClock : public Clock {
public:
    std::int64_t nowMillis() const override { return 0; }
    LocalDateTime localNow() const override { return {}; }
};

// Keeps the saved rows at every start-up.
class KeepOldData : public MessageDialog {
public:
    int ask(const std::string&, bool, const std::string&) override { return kCancel; }
};

class NeverWait : public Waiter {
public:
    bool wait(std::int64_t) override { return true; }
    bool stopRequested() const override { return false; }
    std::stop_token stopToken() const override { return {}; }
};

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times one call by the thread's processor time, so the rounds' set-up stays out of the figures
// and a busy machine does not inflate them.
template <typename Fn> void timed(benchmark::State& state, Fn&& fn)
{
    const double start = threadCpuSeconds();
    fn();
    state.SetIterationTime(threadCpuSeconds() - start);
}

std::string dealText(std::size_t i)
{
    return "【今日爆款】加厚保温杯 316 不锈钢 大容量\r\n原价 59 元，券后 19.9 "
           "元\r\n领券：https://uland.taobao.com/"
           "coupon/edetail?e=abc" +
           std::to_string(i) +
           "\r\n下单：https://item.taobao.com/item.htm?id=" + std::to_string(600000000000 + i) + "\r\n";
}

struct Bench {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("xd-pool-bench-" + std::to_string(::getpid()));
    NoClock clock;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{clock, statusLine, sent};
    KeepOldData dialog;
    CoordinationFlags flags;
    std::mutex fileMutex;
    PoolFile file{root / "config" / "fsc.qz", fileMutex};
    PoolMemory memory{root / "cache" / "cf"};
    SendPool pool{{file, memory, log, statusLine, dialog, flags, root / "cache"}};
    std::vector<EntryId> ids;

    // kRows rows, the first half sent.
    explicit Bench(std::size_t rows = kRows)
    {
        for (std::size_t i = 0; i < rows; ++i) {
            ids.push_back(pool.append("https://img.alicdn.com/bao/" + std::to_string(i) + ".jpg", dealText(i),
                                      "青鸟（云数据）", std::string(PoolEntry::kLinked)));
        }
        for (std::size_t i = 0; i < rows / 2; ++i) {
            pool.takeNext();
        }
    }
    ~Bench() { std::filesystem::remove_all(root); }
};

void BM_Append(benchmark::State& state)
{
    Bench b;
    std::size_t i = kRows;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            b.pool.append("", dealText(i++), "青鸟（云数据）", std::string(PoolEntry::kLinked)));
    }
}
BENCHMARK(BM_Append);

void BM_InsertPriority(benchmark::State& state)
{
    Bench b;
    std::size_t i = kRows;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            b.pool.insertPriority("", dealText(i++), "好单推荐", std::string(PoolEntry::kLinked)));
    }
}
BENCHMARK(BM_InsertPriority);

// The last row moves up to the boundary, half way down the pool.
void BM_PromoteLastRow(benchmark::State& state)
{
    Bench b;
    EntryId last = b.ids.back();
    for (auto _ : state) {
        timed(state, [&] { last = *b.pool.promote(last); });
        // Put it back at the bottom so every round promotes from the far end.
        b.pool.remove(last);
        last = b.pool.append("", dealText(0), "青鸟（云数据）", std::string(PoolEntry::kLinked));
    }
}
BENCHMARK(BM_PromoteLastRow)->UseManualTime();

void BM_DeleteSelected1000(benchmark::State& state)
{
    Bench b;
    std::mt19937 random(1);
    for (auto _ : state) {
        std::vector<EntryId> selected;
        const std::vector<PoolEntry> rows = b.pool.rows();
        std::uniform_int_distribution<std::size_t> pick(0, rows.size() - 1);
        while (selected.size() < 1000) {
            selected.push_back(rows[pick(random)].id);
        }
        timed(state, [&] { benchmark::DoNotOptimize(b.pool.deleteSelected(selected)); });
        while (b.pool.size() < kRows) {
            b.pool.append("", dealText(0), "青鸟（云数据）", std::string(PoolEntry::kLinked));
        }
    }
}
BENCHMARK(BM_DeleteSelected1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The engine's steps: take the next row, write its picture column, delete it as a failure.
void BM_EngineStep(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        timed(state, [&] {
            const auto taken = b.pool.takeNext();
            b.pool.setColumn(taken->id, PoolColumn::Images, "cache/images/x.jpg");
            b.pool.remove(taken->id);
        });
        b.pool.append("", dealText(0), "青鸟（云数据）", std::string(PoolEntry::kLinked));
    }
}
BENCHMARK(BM_EngineStep)->UseManualTime();

void BM_Save(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.pool.save());
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    Bench b;
    b.pool.save();
    for (auto _ : state) {
        b.pool.deleteSent();
        b.pool.deleteSelected([&] {
            std::vector<EntryId> all;
            for (const auto& e : b.pool.rows()) {
                all.push_back(e.id);
            }
            return all;
        }());
        timed(state, [&] { b.pool.load(); });
    }
    state.counters["rows"] = static_cast<double>(b.pool.size());
}
BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond);

struct PostedIds {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("xd-memory-bench-" + std::to_string(::getpid()));
    PoolMemory memory{root};

    PostedIds()
    {
        std::string items;
        std::string positions;
        for (std::size_t i = 0; i < kRows; ++i) {
            const std::string id = std::to_string(600000000000 + i * 7);
            items += "\r\n" + id;
            positions += "\r\n" + std::to_string(i + 1) + "-" + id;
        }
        memory.replace(PoolMemory::File::SentItems, items);
        memory.replace(PoolMemory::File::PostingPositions, positions);
    }
    ~PostedIds() { std::filesystem::remove_all(root); }
};

void BM_IsDuplicate(benchmark::State& state)
{
    PostedIds posted;
    std::size_t i = 0;
    for (auto _ : state) {
        // Alternates a posted item asked for by another entry and an item never posted.
        const std::string id = std::to_string(600000000000 + (i % kRows) * 7 + (i % 2));
        benchmark::DoNotOptimize(posted.memory.isDuplicate(id, 1));
        ++i;
    }
}
BENCHMARK(BM_IsDuplicate);

void BM_RecordPosted(benchmark::State& state)
{
    PostedIds posted;
    std::size_t i = 0;
    for (auto _ : state) {
        posted.memory.recordPosted(std::to_string(700000000000 + i++), 1);
    }
}
BENCHMARK(BM_RecordPosted)->Unit(benchmark::kMillisecond);

void BM_AutoClear(benchmark::State& state)
{
    for (auto _ : state) {
        auto b = std::make_unique<Bench>();
        NeverWait waiter;
        timed(state, [&] { b->pool.autoClear(waiter); });
    }
}
BENCHMARK(BM_AutoClear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();

#include "settings/FileUtil.h"
#include "settings/ListFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

// A 100 000-row send pool (5 columns) as the engine writes it: status, picture URL, a deal text
// of several lines with Chinese and links, source label, data kind. Parsing is measured next to a
// plain sequential read of the same file, so the two can be compared in one run.
namespace {

constexpr std::size_t kPoolColumns = 5; // the send pool's list

constexpr int kRows = 100000;

std::vector<ListFile::Row> makePool()
{
    std::vector<ListFile::Row> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const std::string id = std::to_string(560000000000LL + i);
        rows.push_back({i % 3 ? "未发" : "已发", "https://img.alicdn.com/imgextra/i1/" + id + ".jpg",
                        "【商品】夏季新款纯棉短袖T恤男士宽松百搭潮流半袖 " + id +
                            "\r\n【原价】59.00元！\r\n【券后】领取20元优惠券，后只要39.00元包邮秒杀！\r\n"
                            "【抢券下单】https://uland.taobao.com/coupon/edetail?activityId=abc" +
                            id + "&itemId=" + id + "\r\n【推荐】夏天必备，透气舒适",
                        "Q群：123456789，发单号：987654321", "有链文案"});
    }
    return rows;
}

const std::filesystem::path& poolFile()
{
    static const std::filesystem::path file = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("xd-bench-fsc-" + std::to_string(::getpid()) + ".qz");
        ListFile::write(path, makePool(), kPoolColumns);
        return path;
    }();
    return file;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(poolFile())));
}

// Drops the file's pages from the page cache, so the next read comes from the disk.
void evict()
{
    const int fd = ::open(poolFile().c_str(), O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The baseline: the file read sequentially in 64 KiB blocks, nothing done with the bytes; from
// the page cache (warm) or from the disk (cold, range(0) == 1).
void BM_ReadSequentially(benchmark::State& state)
{
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            evict();
            state.ResumeTiming();
        }
        std::ifstream in(poolFile(), std::ios::binary);
        std::size_t total = 0;
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
            total += static_cast<std::size_t>(in.gcount());
        }
        benchmark::DoNotOptimize(total);
    }
    setBytes(state);
}

void BM_LoadPool(benchmark::State& state)
{
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            evict();
            state.ResumeTiming();
        }
        auto rows = ListFile::read(poolFile(), kPoolColumns);
        benchmark::DoNotOptimize(rows);
    }
    setBytes(state);
}

// The pool's own load: the file read, then parsed into a table.
void BM_LoadPoolTable(benchmark::State& state)
{
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            evict();
            state.ResumeTiming();
        }
        auto table = ListFile::decodeTable(FileUtil::readFile(poolFile()).value_or(""), kPoolColumns);
        benchmark::DoNotOptimize(table);
    }
    setBytes(state);
}

void BM_DecodePool(benchmark::State& state)
{
    const std::string bytes = FileUtil::readFile(poolFile()).value_or("");
    for (auto _ : state) {
        auto rows = ListFile::decode(bytes, kPoolColumns);
        benchmark::DoNotOptimize(rows);
    }
    setBytes(state);
}

// The same parse into one table, no string per cell: this is the figure to hold against the
// sequential read.
void BM_DecodePoolTable(benchmark::State& state)
{
    const std::string bytes = FileUtil::readFile(poolFile()).value_or("");
    for (auto _ : state) {
        auto table = ListFile::decodeTable(bytes, kPoolColumns);
        benchmark::DoNotOptimize(table);
    }
    setBytes(state);
}

void BM_SavePool(benchmark::State& state)
{
    const auto rows = makePool();
    const auto path =
        std::filesystem::temp_directory_path() / ("xd-bench-save-" + std::to_string(::getpid()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ListFile::write(path, rows, kPoolColumns));
    }
    setBytes(state);
    std::filesystem::remove(path);
}

BENCHMARK(BM_ReadSequentially)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPoolTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePool)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePoolTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePool)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Written before any timing starts, so the first benchmark does not measure the writing.
    poolFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(poolFile());
    return 0;
}

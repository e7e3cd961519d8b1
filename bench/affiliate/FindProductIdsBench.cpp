/*
 * Measures how fast LinkResolver finds product ids in a large text, with the work around the scan
 * cut down to almost nothing. dealText builds the input once, before the timed loop; the clock
 * stands still, the waiter returns at once and both network callbacks end the process, so a
 * request cannot slip into the figures unnoticed. One const resolver serves all iterations.
 */
#include "affiliate/LinkResolver.h"
#include "log/ActivityLog.h"
#include "platform/Waiter.h"
#include "settings/AppPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

// findProductIds over 1 MB of deal texts whose links are all item pages: the scan, the
// classification and the item-id rule, with no request (the network aborts if asked).
namespace {

class FixedClock : public Clock {
public:
    std::int64_t nowMillis() const override { return 0; }
    LocalDateTime localNow() const override { return {}; }
};

class NoWait : public Waiter {
public:
    bool wait(std::int64_t) override { return true; }
    bool stopRequested() const override { return false; }
    std::stop_token stopToken() const override { return {}; }
};

std::string dealText(std::size_t bytes)
{
    static const char* const hosts[] = {
        "https://item.taobao.com/item.htm?spm=a1z10.1-c.w4004&id=", "https://detail.tmall.com/item.htm?id=",
        "https://detail.tmall.hk/hk/item.htm?id="};
    std::string text;
    // Whole deals are added until the size is reached, so the text may end slightly over it but
    // not inside a link. The ids all differ: i = 4 takes hosts[1] and id 560000000004.
    for (long long i = 0; text.size() < bytes; ++i) {
        text += "【商品】夏季新款纯棉短袖T恤男士宽松百搭潮流半袖\r\n【原价】59.00元\r\n【券后】39."
                "00元包邮\r\n【下单】";
        text += hosts[i % 3] + std::to_string(560000000000LL + i) + "&pvid=0b2c3d4e\r\n\r\n";
    }
    return text;
}

void findProductIds(benchmark::State& state)
{
    const std::string text = dealText(std::size_t{1} << 20);
    FixedClock clock;
    NoWait waiter;
    ActivityLog log(clock);
    LinkHttp network{
        [](const HttpRequest&) -> HttpResponse { std::abort(); },
        [](std::string_view, std::string_view, int, std::stop_token) -> HttpResponse { std::abort(); }};
    const LinkResolver resolver(ServiceConfig{}, AppPaths("/nonexistent"), log, waiter, network);
    for (auto _ : state) {
        ParsedLinks found = resolver.findProductIds(text, LinkResolver::kPoolPattern, "QQ群—");
        benchmark::DoNotOptimize(found);
    }
    // Uses the real length of the text, which can be a little over 1048576 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(findProductIds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

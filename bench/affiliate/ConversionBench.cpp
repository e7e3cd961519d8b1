// CPU time of one conversion against the loopback fakes: item and coupon from the disk caches,
// the user's link, short link and token from the relay, the WeChat link from the short-link
// service. Pauses run on virtual time.
#include "affiliate/AffiliateConverter.h"
#include "affiliate/AllianceSession.h"
#include "affiliate/TopApiClient.h"
#include "compose/ChannelName.h"
#include "compose/MessageComposer.h"
#include "fakes/ConversionFakes.h"
#include "log/ActivityLog.h"
#include "log/StatusLine.h"
#include "platform/SecretBox.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimTimer.h"
#include "settings/AppPaths.h"
#include "settings/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Settings here hold no secrets worth sealing.
class PlainSecretBox : public SecretBox {
public:
    std::optional<std::string> seal(std::string_view plain) override { return std::string(plain); }
    std::optional<std::string> open(std::string_view sealed) override { return std::string(sealed); }
};

std::filesystem::path makeRoot()
{
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string, and
    // the pointer it returns leads into that same buffer. The path copies the text before pattern
    // goes out of scope.
    std::string pattern = (std::filesystem::temp_directory_path() / "xd-conversion-bench-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// Everything one conversion needs, wired together. Members are built in the order they are
// declared and later ones are handed earlier ones, so settings has to stay below the timers and
// the log, session below settings, and converter last.
struct World {
    World()
    {
        paths.createLayout();
        fakes.start();
        // services was handed to session, api and converter while it still held its defaults; it
        // is filled here, once the fakes have started.
        fakes.configure(services);
        FakeItem item;
        item.couponInfo = "满19元减10元";
        fakes.addProduct(item);
        fakes.setCoupon(item.id, "act1", "10.00", true);
        session.onLoginResult(fakes.alliance().loginPayload());
        settings.update([](Settings& s) { s.编辑框_ccess_token = "fake-session-value"; });
    }
    ~World()
    {
        // The error_code form keeps a failed delete from throwing out of the destructor, which
        // would end the process.
        std::error_code ec;
        std::filesystem::remove_all(paths.root(), ec);
    }

    SimPlatform platform;
    AppPaths paths{makeRoot()};
    ServiceConfig services;
    ConversionFakes fakes;
    ActivityLog log{platform.runtime.clock()};
    StatusLine statusLine;
    PlainSecretBox secrets;
    SimTimer poolTimer{platform.runtime.time()};
    SimTimer syncTimer{platform.runtime.time()};
    SimTimer cloudTimer{platform.runtime.time()};
    SettingsStore settings{paths.config(), secrets, log, SettingsTimers{poolTimer, syncTimer, cloudTimer}};
    AllianceSession session{
        services, paths,      settings, platform.runtime, platform.processes, platform.dialog,
        log,      statusLine, {}};
    TopApiClient api{services, platform.runtime.clock(), settings, session, platform.dialog, log};
    MessageComposer composer{platform.clipboard, platform.runtime.clock(), platform.runtime.random()};
    std::unique_ptr<Waiter> waiter = platform.runtime.createWaiter();
    AffiliateConverter converter{
        {services, paths, settings, api, session, composer, log, *waiter, platform.runtime.random()}};
};

void convertDeal(benchmark::State& state, std::string_view channel)
{
    // Set up outside the timed loop, so the folders, the fakes and the login are not counted. The
    // library may call this function several times with different iteration counts, and each call
    // gets a fresh folder.
    World world;
    ConversionRequest request;
    request.dealText =
        "加厚保温杯 大容量\r\n保温12小时\r\n下单：https://detail.tmall.com/item.htm?id=520000000001\r\n";
    request.itemId = "520000000001";
    // Has to be the activity World set the coupon under.
    request.activityId = "act1";
    request.pidText = "QQ群推广(mm_12_34_56)";
    request.session = "fake-session-value";
    request.channel = std::string(channel);
    ProductInfo product;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.converter.convert(request, product));
    }
    // One product is reused by all iterations, so this looks at what they left behind, once and
    // outside the timing. An empty message turns the result into an error instead of a time.
    if (product.message.empty()) {
        state.SkipWithError("the conversion failed");
    }
}

void BM_ConvertQq(benchmark::State& state)
{
    convertDeal(state, ChannelName::kQq);
}
void BM_ConvertWeChat(benchmark::State& state)
{
    convertDeal(state, ChannelName::kWeChat);
}

BENCHMARK(BM_ConvertQq)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertWeChat)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

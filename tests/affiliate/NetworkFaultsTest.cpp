#include "ConversionWorld.h"
#include "LinkWorld.h"

#include "compose/ChannelName.h"
#include "web/FaultServers.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kQq(ChannelName::kQq);

// A service that hangs, resets, answers garbage or a huge body, redirects in a loop or shows an
// untrusted certificate: the request ends within its time-out, the log names the service and
// the numbered error, and the same objects work again once the service does.
class NetworkFaultsTest : public ConversionWorld {
protected:
    static std::string base(const std::string& url) { return url.substr(0, url.size() - 1); }

    // The log lines added since the log held `lines` lines.
    std::vector<std::string> linesSince(std::size_t lines) const
    {
        const std::vector<std::string> all = logTexts();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(lines, all.size())), all.end()};
    }

    // As the world's pump, for a keep-alive whose three requests may each wait out their time-out.
    bool pumpLongUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            world.platform.runtime.ui().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Whether some line starts with service's failure and a numbered error (7xx).
    static bool namesFailure(const std::vector<std::string>& lines, const std::string& service)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(service + "请求失败：7");
        });
    }
};

TEST_F(NetworkFaultsTest, ConversionChainEndsAsAFailureNamingTheServiceAndGoesOn)
{
    const FaultServers faults;
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        const std::size_t lines = logTexts().size();
        world.services.relayBase = fault.url;
        world.services.landingPageBase = base(fault.url);
        world.services.weiboShortUrlBase = base(fault.url);
        world.services.sinaShortUrlBase = base(fault.url);
        ProductInfo product;
        EXPECT_EQ(convert(couponItem().id, kActivity, kQq, product), "");
        const std::vector<std::string> added = linesSince(lines);
        EXPECT_TRUE(namesFailure(added, "开放平台中转")) << ::testing::PrintToString(added);
        EXPECT_EQ(added.back(), "获取推广链接失败！");
    }

    // The signed gateway in the relay's place. Its hang only shows the transport's own time-out
    // (the web tests cover it), at half a minute per call.
    fakes.routeThroughGateway(world.services, [this] { return world.platform.runtime.time().now(); });
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        if (fault.url == faults.hang.url()) {
            continue;
        }
        const std::size_t lines = logTexts().size();
        fakes.configure(world.services);
        world.services.topGateway = fault.url;
        ProductInfo product;
        EXPECT_EQ(convert(couponItem().id, kActivity, kQq, product), "");
        const std::vector<std::string> added = linesSince(lines);
        EXPECT_TRUE(namesFailure(added, "开放平台网关")) << ::testing::PrintToString(added);
        EXPECT_EQ(added.back(), "获取推广链接失败！");
    }

    // The same converter, with the gateway back.
    fakes.configure(world.services);
    fakes.routeThroughGateway(world.services, [this] { return world.platform.runtime.time().now(); });
    ProductInfo product;
    EXPECT_THAT(convert(couponItem().id, kActivity, kQq, product), HasSubstr("https://s.click.taobao.com/"));
}

TEST_F(NetworkFaultsTest, AllianceRequestsEndNamingTheAllianceAndKeepTheSession)
{
    const FaultServers faults;
    AllianceSession& session = world.session();
    std::size_t keepAlives = 0;
    const auto keepAliveEnded = [&] {
        const auto s = world.statuses();
        return static_cast<std::size_t>(std::count(s.begin(), s.end(), "联盟账号：")) > keepAlives;
    };
    bool first = true;
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        world.services.allianceAdvertiserBase = base(fault.url);
        world.services.alliancePublisherBase = base(fault.url);
        world.services.allianceMediaBase = base(fault.url);

        std::size_t lines = logTexts().size();
        EXPECT_THAT(session.listPromotionPositions(), IsEmpty());
        EXPECT_TRUE(namesFailure(linesSince(lines), "淘宝联盟"));

        // The order report's download.
        lines = logTexts().size();
        EXPECT_EQ(session.download(base(fault.url) + "/report.xls"), "");
        EXPECT_TRUE(namesFailure(linesSince(lines), "淘宝联盟"));

        lines = logTexts().size();
        world.platform.runtime.advance(first ? AllianceSession::kFirstKeepAliveMs
                                             : AllianceSession::kKeepAliveMs);
        first = false;
        ASSERT_TRUE(pumpLongUntil(keepAliveEnded));
        ++keepAlives;
        EXPECT_TRUE(namesFailure(linesSince(lines), "淘宝联盟"));
        EXPECT_EQ(session.nick(), "联盟测试号");
        EXPECT_FALSE(session.cookie().empty());
    }

    fakes.configure(world.services);
    EXPECT_THAT(session.listPromotionPositions(), Contains(PromotionPosition{"QQ群推广", "mm_12_34_56"}));
}

// A link whose address fails is kept as it is and not cached, so the next run asks again.
TEST(LinkResolutionFaults, EachFaultKeepsTheLinkAndNamesTheFailure)
{
    const FaultServers faults;
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        LinkWorld world;
        const LinkResolver resolver = world.resolver(LinkHttp::network());
        const std::string link = fault.url + "c1";
        EXPECT_EQ(resolver.resolveLink(link), link);
        const std::vector<std::string> lines = world.logTexts();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("链接解析请求失败：7");
        })) << ::testing::PrintToString(lines);
        EXPECT_TRUE(world.files(world.paths.cacheApi()).empty());
    }
}

} // namespace

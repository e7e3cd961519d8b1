#include "app/ServiceStatusKeeper.h"
#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "fakes/FakeH5Gateway.h"
#include "pool/PoolEntry.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const ServiceStatus::Channel kQqHeldOff{"QQ群", std::string(ServiceStatus::kHeldOff), "服务模式没有桌面", ""};

// The program on a folder whose mobile-Taobao groups go to a fake gateway, without a desktop, as
// the service runs it; and the keeper of its status file.
class ServiceStatusKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(h5.start());
        ServiceConfig services;
        services.h5GatewayBase = h5.baseUrl();
        services.h5AppKey = h5.appKey();
        fs::create_directories(root() / "config");
        ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config/services.ini", services.fileText()));
        platform = std::make_unique<TestPlatform>(fs::path(dir.path().toStdString()));
        platform->withDesktop = false;
        app = std::make_unique<Application>(AppPaths(root()), *platform, dialog, "/nonexistent", 0);
        bool loaded = false;
        app->setLoadedHandler([&] { loaded = true; });
        ASSERT_TRUE(app->start());
        app->openMainWindow();
        ASSERT_TRUE(pumpUntil([&] { return loaded; }));
        session().settings().update([](Settings& s) { s.选择框_手淘 = true; });
        keeper = std::make_unique<ServiceStatusKeeper>(ServiceStatusKeeper::Deps{
            session(), platform->runtime().clock(), file(), 4242, "2027-01-03 08:00:00",
            [] { return std::vector<ServiceStatus::Channel>{kQqHeldOff}; },
            [this](const std::string& line) { printed.push_back(line); }});
    }

    void TearDown() override
    {
        keeper.reset();
        app.reset();
    }

    fs::path root() const { return fs::path(dir.path().toStdString()) / "xuediao"; }
    fs::path file() const { return root() / ServiceStatus::kFileName; }
    MainSession& session() { return *app->session(); }
    void addDeal()
    {
        session().pool().append("", "【测试】https://item.taobao.com/item.htm?id=1", "测试",
                                std::string(PoolEntry::kLinked));
    }

    ServiceStatus written() const
    {
        const std::optional<std::string> bytes = FileUtil::readFile(file());
        const std::optional<ServiceStatus> status = bytes ? ServiceStatus::parse(*bytes) : std::nullopt;
        EXPECT_TRUE(status.has_value()) << bytes.value_or("(no file)");
        return status.value_or(ServiceStatus{});
    }
    ServiceStatus::Channel mobile() const
    {
        const ServiceStatus status = written();
        return status.channels.empty() ? ServiceStatus::Channel{} : status.channels.back();
    }
    long logged(std::string_view text)
    {
        const std::vector<LogRow> rows = session().log().rows();
        return std::count_if(rows.begin(), rows.end(), [&](const LogRow& row) { return row.text == text; });
    }

    FakeH5Gateway h5{"34567890"};
    QTemporaryDir dir;
    GuiMessageDialog dialog;
    std::unique_ptr<TestPlatform> platform;
    std::unique_ptr<Application> app;
    std::unique_ptr<ServiceStatusKeeper> keeper;
    std::vector<std::string> printed;
};

// The file follows the session: the counts the status line shows (printed once for each change),
// each channel's state, and the mobile-Taobao login as it is lost, which is logged once. Nothing
// changed is written again only when it is due.
TEST_F(ServiceStatusKeeperTest, TheFileFollowsTheSessionAndALostLoginIsLoggedOnce)
{
    addDeal();
    addDeal();
    const auto start = std::chrono::steady_clock::now();
    keeper->tick(start);
    ServiceStatus status = written();
    EXPECT_EQ(status.pid, 4242);
    EXPECT_EQ(status.started, "2027-01-03 08:00:00");
    EXPECT_FALSE(status.sending);
    EXPECT_EQ(status.counts(), "发送池：2 条，未发：2 条，已发：0 条");
    ASSERT_EQ(status.channels.size(), 2u);
    EXPECT_EQ(status.channels[0], kQqHeldOff);
    EXPECT_EQ(mobile().reason, "发单淘宝号未登录");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_THAT(printed[0], ::testing::EndsWith("  状态：发送池：2 条，未发：2 条，已发：0 条"));

    fs::remove(file());
    keeper->tick(start + 1s);
    EXPECT_FALSE(fs::exists(file())) << "nothing changed, and it is not due";
    keeper->tick(start + ServiceStatusKeeper::kRefresh);
    EXPECT_TRUE(fs::exists(file()));

    session().mobileTaobao().onLoginResult("yhm[手淘测试号]yhmcookies[" + h5.loginCookies() + "]cookies");
    ASSERT_TRUE(pumpUntil([&] { return session().mobileTaobao().loggedIn(); }));
    keeper->tick(start + 6s);
    EXPECT_EQ(mobile().state, ServiceStatus::kOn);

    h5.endLoginSession();
    EXPECT_EQ(session().mobileTaobao().sendText("g1", "文案"), MobileTaobaoChannel::kSessionLost);
    keeper->tick(start + 7s);
    keeper->tick(start + 8s);
    EXPECT_EQ(logged(ServiceStatusKeeper::kMobileLoginLost), 1);
    EXPECT_EQ(mobile().state, ServiceStatus::kPaused);
    EXPECT_EQ(mobile().reason, "登录失效，请在窗口版里重新登录后再启动服务");
    EXPECT_EQ(written().lastLines.back().substr(written().lastLines.back().find("  ") + 2),
              ServiceStatusKeeper::kMobileLoginLost);

    addDeal();
    keeper->tick(start + 9s);
    EXPECT_EQ(written().counts(), "发送池：3 条，未发：3 条，已发：0 条");
    EXPECT_EQ(printed.size(), 2u);
    keeper->remove();
    EXPECT_FALSE(fs::exists(file()));
}

} // namespace

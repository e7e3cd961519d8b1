#include "channels/GroupList.h"
#include "channels/MobileTaobaoChannel.h"
#include "compose/MessageComposer.h"
#include "fakes/FakeH5Gateway.h"
#include "log/ActivityLog.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/qt/QtMailboxTransport.h"
#include "platform/qt/QtRuntime.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimMessageDialog.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsFakes.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// The real processes and mailbox: the helper program is started with the start word, answers
// through the local socket, and the answer handled on the UI thread logs the account in at the
// fake gateway.
TEST(MobileLoginHelper, AnswersThroughTheMailboxAndTheAccountIsLoggedIn)
{
    int argc = 1;
    char name[] = "mobile_login_helper_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempDir dir;
    const AppPaths paths(dir.path() / "program");
    ASSERT_TRUE(paths.createLayout());
    std::filesystem::copy_file(XD_FAKE_MOBILE_LOGIN_HELPER, paths.helpers() / "shoutaologin");
    FakeH5Gateway gateway("12574478");
    ASSERT_TRUE(gateway.start());
    const std::string mailboxFolder = (dir.path() / "mailbox").string();
    setenv("XD_TEST_MAILBOX", mailboxFolder.c_str(), 1);
    setenv("XD_TEST_COOKIES", gateway.loginCookies().c_str(), 1);

    QtRuntime runtime;
    ActivityLog log(runtime.clock());
    FakeSecretBox secrets;
    auto t1 = runtime.createTimer(), t2 = runtime.createTimer(), t3 = runtime.createTimer();
    SettingsStore settings(paths.config(), secrets, log, {*t1, *t2, *t3});
    ServiceConfig services;
    services.h5GatewayBase = gateway.baseUrl();
    services.h5AppKey = gateway.appKey();
    LinuxProcesses processes;
    SimMessageDialog dialog;
    SimClipboard clipboard;
    MessageComposer composer(clipboard, runtime.clock(), runtime.random());
    GroupList groups(GroupKind::MobileTaobao);
    std::atomic<int> restored{0};
    MobileTaobaoChannel channel(
        {MobileTaobaoConfig::fromServices(services, paths),
         runtime,
         processes,
         dialog,
         log,
         groups,
         settings,
         composer,
         {[&](int code) { restored = code; }, [] { return std::string("90177"); }, {}}});
    QtMailboxTransport mailbox(mailboxFolder);
    ASSERT_TRUE(
        mailbox.listen(std::string(MobileTaobaoChannel::kMailboxName), [&](const std::string& payload) {
            channel.onLoginResult(TextUtil::gbkToUtf8(payload));
        }));

    channel.login();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (channel.label() == MobileTaobaoChannel::kLoggedOut &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(channel.label(), "发单淘宝号：" + services.helperStartWord + ":90177");
    EXPECT_EQ(MobileTaobaoChannel::tokenOf(channel.session()), gateway.issuedTokens().back());
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(channel.keepAliveTimer().period(), MobileTaobaoChannel::kFirstKeepAliveMs);
}

} // namespace

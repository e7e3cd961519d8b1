#include "affiliate/AllianceSession.h"
#include "log/ActivityLog.h"
#include "log/StatusLine.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/qt/QtMailboxTransport.h"
#include "platform/qt/QtRuntime.h"
#include "platform/sim/SimMessageDialog.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsFakes.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The real launcher, processes and mailbox: the helper program is started, reads its input and
// answers through the local socket; the answer is handled on the UI thread.
TEST(LoginHelper, AnswersThroughTheMailboxWithTheAccountGivenOnItsInput)
{
    int argc = 1;
    char name[] = "alliance_helper_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempDir dir;
    const AppPaths paths(dir.path() / "program");
    ASSERT_TRUE(paths.createLayout());
    std::filesystem::copy_file(XD_FAKE_LOGIN_HELPER, paths.helpers() / "RudozurAzeza");
    const std::string mailboxFolder = (dir.path() / "mailbox").string();
    setenv("XD_TEST_MAILBOX", mailboxFolder.c_str(), 1);

    QtRuntime runtime;
    ActivityLog log(runtime.clock());
    StatusLine status;
    FakeSecretBox secrets;
    auto t1 = runtime.createTimer(), t2 = runtime.createTimer(), t3 = runtime.createTimer();
    SettingsStore settings(paths.config(), secrets, log, {*t1, *t2, *t3});
    settings.update([](Settings& s) {
        s.选择框_自动登录 = true;
        s.编辑框_联盟账号 = "店主";
        s.编辑框_联盟密码 = "pass word";
    });
    const ServiceConfig services;
    LinuxProcesses processes;
    SimMessageDialog dialog;
    AllianceSession session(services, paths, settings, runtime, processes, dialog, log, status,
                            {[](int) {}, [] { return std::string("90177"); }});
    QtMailboxTransport mailbox(mailboxFolder);
    ASSERT_TRUE(mailbox.listen(std::string(AllianceSession::kMailboxName), [&](const std::string& payload) {
        session.onLoginResult(TextUtil::gbkToUtf8(payload));
    }));

    session.startLogin();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (session.nick().empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(session.nick(), "xuediao:店主");
    EXPECT_EQ(session.cookie(), "cookie2=pass word");
    EXPECT_EQ(session.token(), "90177");
    EXPECT_EQ(status.label(StatusLine::Label::Alliance).text, "联盟账号：xuediao:店主");
}

// A real helper that gives up at once: the program reaps it, says why and brings its window back.
TEST(LoginHelper, OneThatEndsAtOnceIsLoggedWithItsReasonAndTheWindowComesBack)
{
    int argc = 1;
    char name[] = "alliance_helper_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempDir dir;
    const AppPaths paths(dir.path() / "program");
    ASSERT_TRUE(paths.createLayout());
    std::filesystem::copy_file(XD_FAKE_LOGIN_HELPER, paths.helpers() / "RudozurAzeza");
    unsetenv("XD_TEST_MAILBOX");

    QtRuntime runtime;
    ActivityLog log(runtime.clock());
    StatusLine status;
    FakeSecretBox secrets;
    auto t1 = runtime.createTimer(), t2 = runtime.createTimer(), t3 = runtime.createTimer();
    SettingsStore settings(paths.config(), secrets, log, {*t1, *t2, *t3});
    settings.update([](Settings& s) {
        s.编辑框_联盟账号 = "店主";
        s.编辑框_联盟密码 = "pass word";
    });
    const ServiceConfig services;
    LinuxProcesses processes;
    SimMessageDialog dialog;
    std::vector<int> codes;
    AllianceSession session(
        services, paths, settings, runtime, processes, dialog, log, status,
        {[&codes](int code) { codes.push_back(code); }, [] { return std::string("90177"); }});
    session.startLogin();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (codes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(codes, (std::vector<int>{1, 2}));
    ASSERT_FALSE(log.rows().empty());
    EXPECT_EQ(log.rows().front().text,
              "联盟登录程序（RudozurAzeza）一启动就退出了（退出码 2）：fake-login: started "
              "without its word or mailbox，不再重新启动，请检查后再点击“联盟登录”！");
    session.endRuns();
    while (!session.idle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

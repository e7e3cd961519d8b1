#include "affiliate/AffiliateConverter.h"
#include "affiliate/AllianceSession.h"
#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/HelperPrograms.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/Platform.h"
#include "compose/MessageComposer.h"
#include "fakes/ConversionFakes.h"
#include "fakes/FakeH5Gateway.h"
#include "fakes/FakeTaobaoLogin.h"
#include "platform/Desktop.h"
#include "platform/Runtime.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/Spawn.h"
#include "platform/qt/BrowserProcess.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;

// Quotes and a backslash: the form must get them as they are.
constexpr const char* kPassword = "Xd\"pass\\word 密码7Q";
constexpr const char* kAuctionLink = "https://s.click.taobao.com/helper-login";
constexpr int kBrowserSeconds = 120;

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Regular files below folder holding needle (links are not followed).
std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& needle)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec) && it->is_regular_file(ec) &&
            readAll(it->path()).find(needle) != std::string::npos) {
            found.push_back(it->path());
        }
    }
    return found;
}

// The program's login helpers found the way the program finds them.
bool helperRunning(const std::string& name)
{
    return !LinuxProcesses().find(name).empty();
}

// Everything the program and its helpers keep — settings, keys, mailboxes, browser data — goes
// under one private home, so the test can look at all of it afterwards.
class LoginRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "xd-login-home-XXXXXX").string();
        s_home = mkdtemp(pattern.data());
        for (const char* folder : {"config", "data", "cache", "runtime"}) {
            fs::create_directories(s_home / folder);
        }
        ::chmod((s_home / "runtime").c_str(), 0700);
        setenv("HOME", s_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (s_home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (s_home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (s_home / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (s_home / "runtime").c_str(), 1);
        static int argc = 1;
        static char name[] = "login-helper-run";
        static char* argv[] = {name, nullptr};
        BrowserProcess::prepare();
        // Never destroyed: tearing Qt down among the other static objects at exit crashes it.
        static auto* app = new QApplication(argc, argv);
        (void)app;
    }

    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(s_home, ec);
    }

    void TearDown() override
    {
        m_app.reset();
        for (const std::string& helper : {m_allianceHelper, m_mobileHelper}) {
            LinuxProcesses().endByName(helper);
        }
    }

    // Helper names of this test's own: helpers are found and ended by name, and other tests run
    // theirs at the same time.
    ServiceConfig servicesOfThisTest() const
    {
        ServiceConfig services;
        services.allianceLoginHelper = "RUdiz/" + m_allianceHelper;
        services.mobileLoginHelper = "RUdiz/" + m_mobileHelper;
        return services;
    }

    // A program folder of the test's own.
    fs::path root() const { return s_home / ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void writeServices(const ServiceConfig& services)
    {
        fs::create_directories(root() / "config");
        ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config/services.ini", services.fileText()));
    }

    void startProgram(const ServiceConfig& services)
    {
        writeServices(services);
        m_platform = Platform::createDesktop();
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, XD_XUEDIAO, 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
        ASSERT_TRUE(pump([&] { return loaded; }, 30));
        find<QAbstractButton>("图形按钮_联盟")->click();
    }

    static bool pump(const std::function<bool()>& done, int seconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > seconds * 1000) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    template <typename T> T* find(const char* name)
    {
        T* found = m_app->session()->window().findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString allianceLabel() { return find<QLabel>("标签_联盟")->text(); }

    void logInWith(const std::string& account, const std::string& password, bool automatic)
    {
        find<QLineEdit>("编辑框_联盟账号")->setText(QString::fromStdString(account));
        find<QLineEdit>("编辑框_联盟密码")->setText(QString::fromStdString(password));
        find<QCheckBox>("选择框_自动登录")->setChecked(automatic);
        find<QAbstractButton>("按钮_登录联盟")->click();
    }

    static void pointAllianceLoginAt(ServiceConfig& services, FakeAlliance& alliance)
    {
        services.allianceLoginPage = alliance.loginPageUrl();
        services.allianceCookieHosts = "127.0.0.1";
        services.allianceNickPage = alliance.baseUrl() + FakeAlliance::kNickPage;
    }

    inline static fs::path s_home;
    const std::string m_allianceHelper = "RudozurAzeza" + std::to_string(::getpid());
    const std::string m_mobileHelper = "shoutaologin" + std::to_string(::getpid());
    GuiMessageDialog m_dialog;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<Application> m_app;
};

// A product without a coupon: its link needs the alliance's own lookup as the logged-in user.
FakeItem plainItem()
{
    FakeItem item;
    item.id = "520000000002";
    item.tmall = false;
    item.couponInfo = "";
    return item;
}

TEST_F(LoginRun, AllianceHelperFillsTheFormFromItsInputAndTheSessionConverts)
{
    ConversionFakes fakes;
    ASSERT_TRUE(fakes.start());
    fakes.alliance().login().setAccount("店主", kPassword);
    fakes.addProduct(plainItem());
    fakes.setAuctionCode(plainItem().id, "￥HELPER1￥", kAuctionLink);
    ServiceConfig services = servicesOfThisTest();
    fakes.configure(services);
    pointAllianceLoginAt(services, fakes.alliance());
    startProgram(services);

    logInWith("店主", kPassword, true);
    ASSERT_TRUE(pump([&] { return allianceLabel() == "联盟账号：联盟测试号"; }, kBrowserSeconds))
        << allianceLabel().toStdString();
    const auto sent = fakes.alliance().login().submissions();
    ASSERT_EQ(sent.size(), 1u) << "the form is sent once";
    EXPECT_EQ(sent[0].account, "店主");
    EXPECT_EQ(sent[0].password, kPassword);
    AllianceSession& alliance = m_app->session()->alliance();
    EXPECT_THAT(alliance.cookie(), HasSubstr("cookie2=fake-session"));
    EXPECT_THAT(alliance.cookie(), HasSubstr("_tb_token_=fake-token"));
    EXPECT_EQ(alliance.token(), "fake-token");
    ASSERT_TRUE(pump([&] { return !helperRunning(m_allianceHelper); }, 30))
        << "the helper ends once it answered";

    // A conversion on the alliance's own lookup, as the user the helper logged in.
    MessageComposer composer(m_platform->clipboard(), m_platform->runtime().clock(),
                             m_platform->runtime().random());
    const auto waiter = m_platform->runtime().createWaiter();
    const AppPaths paths(root());
    AffiliateConverter converter({services, paths, m_app->session()->settings(), m_app->session()->topApi(),
                                  alliance, composer, m_app->session()->log(), *waiter,
                                  m_platform->runtime().random()});
    ConversionRequest request;
    request.itemId = plainItem().id;
    request.dealText = "抱枕\r\nhttps://item.taobao.com/item.htm?id=" + request.itemId + "\r\n";
    request.pidText = "QQ群推广(mm_12_34_56)";
    request.session = "session-value";
    request.channel = "QQ群";
    ProductInfo product;
    EXPECT_NE(converter.convert(request, product), "");
    EXPECT_EQ(product.promotionLink, kAuctionLink);

    // Nothing of the password anywhere, nor of the session outside the program's own cookie file.
    EXPECT_THAT(filesHolding(s_home, kPassword), ::testing::IsEmpty());
    EXPECT_THAT(filesHolding(s_home, TextUtil::utf8ToGbk(kPassword)), ::testing::IsEmpty());
    EXPECT_THAT(filesHolding(s_home, "fake-session"), ::testing::ElementsAre(root() / "config/cookie.qz"));
}

// The login page gives a visitor a session cookie and a token of its own: nobody is logged in
// until the site shows a nick.
TEST_F(LoginRun, AVisitorsCookiesAreNoLoginTheMembersScanIs)
{
    FakeAlliance fake;
    ASSERT_TRUE(fake.start());
    ServiceConfig services = servicesOfThisTest();
    pointAllianceLoginAt(services, fake);
    services.loginUserAgent = "Mozilla/5.0 (X11; Linux x86_64) XuediaoLoginRun/1.0";
    startProgram(services);

    logInWith("店主", kPassword, false);
    // The helper has looked at the visitor's session, and the site showed it no nick.
    ASSERT_TRUE(pump([&] { return fake.fake().count(FakeAlliance::kNickPage) > 0; }, kBrowserSeconds));
    fake.login().confirmScans();
    ASSERT_TRUE(pump([&] { return allianceLabel() != "联盟账号：未登录"; }, kBrowserSeconds));
    EXPECT_EQ(allianceLabel(), "联盟账号：联盟测试号");
    AllianceSession& alliance = m_app->session()->alliance();
    EXPECT_THAT(alliance.cookie(), HasSubstr("cookie2=fake-session"));
    EXPECT_THAT(alliance.cookie(), ::testing::Not(HasSubstr("cookie2=visitor")));
    EXPECT_EQ(alliance.token(), "fake-token");
    // The helper's browser speaks with the configured user agent.
    std::size_t seen = 0;
    for (const RecordedRequest& request : fake.fake().requests()) {
        if (request.path == FakeLoginPages::kFormPath || request.path == FakeLoginPages::kSecondStepPath) {
            EXPECT_EQ(request.header("User-Agent"), services.loginUserAgent) << request.path;
            ++seen;
        }
    }
    EXPECT_GE(seen, 2u);
}

TEST_F(LoginRun, ClosedHelperWindowLeavesTheSessionLoggedOut)
{
    FakeAlliance fake;
    ASSERT_TRUE(fake.start());
    ServiceConfig services = servicesOfThisTest();
    pointAllianceLoginAt(services, fake);
    startProgram(services);

    logInWith("店主", kPassword, false); // the user types in the helper window
    Desktop* desktop = m_platform->desktop();
    ASSERT_NE(desktop, nullptr);
    WindowId helperWindow = 0;
    ASSERT_TRUE(pump(
        [&] {
            for (const WindowInfo& w : desktop->windows()) {
                if (w.title == "淘宝联盟登录" && w.visible) {
                    helperWindow = w.id;
                }
            }
            return helperWindow != 0 && fake.fake().count(FakeLoginPages::kFormPath) > 0;
        },
        kBrowserSeconds));
    desktop->close(helperWindow);
    ASSERT_TRUE(pump([&] { return !helperRunning(m_allianceHelper); }, 30));
    // An answer would have been taken before the helper could end.
    QApplication::processEvents();
    EXPECT_EQ(allianceLabel(), "联盟账号：未登录");
    EXPECT_EQ(m_app->session()->alliance().cookie(), "");
    EXPECT_TRUE(fake.login().submissions().empty());
}

TEST_F(LoginRun, MobileTaobaoHelperLogsTheSendingAccountInAfterAScan)
{
    FakeH5Gateway gateway("12574478");
    FakeTaobaoLogin taobao;
    ASSERT_TRUE(gateway.start());
    ASSERT_TRUE(taobao.start());
    // The gateway knows the session the member login hands out.
    taobao.setSessionPair("cookie2=" + TextUtil::between(gateway.loginCookies(), "cookie2=", ";"));
    ServiceConfig services = servicesOfThisTest();
    services.h5GatewayBase = gateway.baseUrl();
    services.h5AppKey = gateway.appKey();
    services.mobileLoginPage = taobao.loginPageUrl();
    services.mobileCookieHosts = "127.0.0.1";
    startProgram(services);

    find<QAbstractButton>("按钮_登录手淘")->click();
    ASSERT_TRUE(pump([&] { return taobao.fake().count(FakeLoginPages::kFormPath) > 0; }, kBrowserSeconds));
    taobao.login().confirmScans(); // the user scans the page's code with the phone
    ASSERT_TRUE(
        pump([&] { return find<QLabel>("标签_手淘")->text() == "发单淘宝号：手淘店主"; }, kBrowserSeconds))
        << find<QLabel>("标签_手淘")->text().toStdString();
    const std::string session = m_app->session()->mobileTaobao().session();
    EXPECT_THAT(session, HasSubstr(taobao.sessionPair()));
    EXPECT_THAT(session, HasSubstr("unb=2200000001"));
    EXPECT_THAT(session, HasSubstr("_m_h5_tk=")) << "the gateway took the helper's session";
    EXPECT_EQ(FileUtil::readFile(root() / "RUdiz/STDL.qz").value_or(""),
              std::to_string(m_app->session()->window().winId()));
    EXPECT_TRUE(pump([&] { return !helperRunning(m_mobileHelper); }, 30));
}

TEST_F(LoginRun, HelperStartedWithoutItsFirstWordOrHandleFileEndsAtOnce)
{
    const ServiceConfig services = servicesOfThisTest();
    writeServices(services);
    const AppPaths paths(root());
    ASSERT_TRUE(paths.createLayout());
    HelperPrograms::linkLogins(paths, services, XD_XUEDIAO);
    for (const char* handle : {"DL.qz", "STDL.qz"}) {
        fs::remove(paths.helpers() / handle);
    }
    const std::string alliance = paths.helperProgram(services.allianceLoginHelper).string();
    const std::string mobile = paths.helperProgram(services.mobileLoginHelper).string();
    struct Case {
        std::string program;
        std::vector<std::string> words;
    };
    const Case refused[] = {
        {alliance, {}},
        {alliance, {"店主"}},
        {mobile, {}},
        {mobile, {services.helperManualWord}},
        {(fs::path(XD_XUEDIAO).parent_path() / HelperPrograms::kLoginProgram).string(),
         {services.helperStartWord}},
        // The right word, but no program wrote a handle file to answer to.
        {alliance, {services.helperStartWord}},
        {mobile, {services.helperStartWord}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.program + " " + (c.words.empty() ? "" : c.words[0]));
        EXPECT_EQ(Spawn::run(c.program, c.words), 2);
    }
}

TEST_F(LoginRun, StartUpPointsTheHelperNamesAtTheInstalledHelper)
{
    ServiceConfig services;
    services.mobileLoginHelper = "/opt/own/shoutaologin"; // the user's own program: left alone
    const AppPaths paths(root());
    ASSERT_TRUE(paths.createLayout());
    // What an older start or another installation left behind is replaced.
    ASSERT_TRUE(FileUtil::writeFileAtomic(paths.helpers() / "RudozurAzeza", "stale"));
    HelperPrograms::linkLogins(paths, services, XD_XUEDIAO);
    const fs::path installed = fs::path(XD_XUEDIAO).parent_path() / HelperPrograms::kLoginProgram;
    EXPECT_EQ(fs::read_symlink(paths.helpers() / "RudozurAzeza"), installed);
    EXPECT_FALSE(fs::exists(paths.helpers() / "shoutaologin"));
    EXPECT_FALSE(fs::exists("/opt/own/shoutaologin"));
}

} // namespace

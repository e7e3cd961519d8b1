/*
 * Runs the program against local fakes of the alliance, the OAuth page and the maker's store, and
 * works its alliance page as a user would. The fixture writes the fakes' addresses into
 * services.ini, starts the program and waits for its load; tests then click widgets and call
 * pump(), which runs the Qt loop together with the simulated runtime's UI queue. Results are read
 * from widgets, the settings snapshot, saved files and what the fakes recorded. The last test
 * needs no program and opens the authorisation window by itself.
 */
#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "affiliate/AllianceSession.h"
#include "app/AllianceActions.h"
#include "app/Application.h"
#include "app/AuthorizationWindow.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "fakes/FakeAlliance.h"
#include "fakes/FakeMakerServices.h"
#include "fakes/FakeOAuth.h"
#include "settings/FileUtil.h"
#include "settings/Settings.h"
#include "text/TextUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;

namespace {

// The fake OAuth page and the app_key written to services.ini must agree on this value; the last
// test gives its own fake another id on purpose.
constexpr const char* kAppKey = "12345678";
// Log lines and the saved config are searched for this exact text, so it has to stay distinctive
// enough not to occur there by chance.
constexpr const char* kToken = "6201b7e9secret-session-value";

// A program run whose alliance, open-platform OAuth page and maker's store are local fakes.
class AllianceTest : public ::testing::Test {
protected:
    // The fakes listen before startProgram() runs, because that method writes their addresses to
    // disk. EXPECT is used since gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    AllianceTest() : m_oauth(kAppKey)
    {
        ensureApplication();
        m_oauth.setAccessToken(kToken);
        EXPECT_TRUE(m_alliance.start());
        EXPECT_TRUE(m_oauth.start());
        EXPECT_TRUE(m_maker.start());
    }

    // One level below the temporary directory; TestPlatform is given the directory itself.
    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }

    // A second call in one test acts as a restart: folder and fakes stay, so the new run reads
    // what the earlier one saved.
    void startProgram()
    {
        // The old run ends before the platform it was built on is replaced below.
        m_app.reset();
        fs::create_directories(root() / "config");
        const std::string services =
            "[alliance]\nadvertiser_base=" + m_alliance.baseUrl() +
            "\npublisher_base=" + m_alliance.baseUrl() + "\nmedia_base=" + m_alliance.baseUrl() +
            "\n[openplatform]\napp_key=" + kAppKey + "\noauth_authorize=" + m_oauth.authorizeUrl() +
            "\n[maker]\nauthorization_store_base=" + m_maker.baseUrl() + "\n";
        // On disk before the Application is built, so the run finds the fakes' addresses whenever
        // it reads them.
        FileUtil::writeFileAtomic(root() / "config/services.ini", services);
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
        ASSERT_TRUE(pump([&] { return loaded; }));
        find<QAbstractButton>("图形按钮_联盟")->click();
    }

    // Runs the Qt loop and the simulated mailbox's deliveries until done() holds.
    template <typename Done> bool pump(Done done)
    {
        return pumpUntil(
            done, [this] { m_platform->sim.runtime.ui().runPending(); }, 30000);
    }

    // The login helper's answer arriving through the mailbox.
    void logIn()
    {
        // Sends the message straight to the mailbox, with no helper process and no button. The
        // payload is turned into GBK first, and the label naming the account shows that the
        // handler has taken it in.
        m_platform->sim.mailbox.send("rudozurazeza", TextUtil::utf8ToGbk(m_alliance.loginPayload()));
        ASSERT_TRUE(pump([&] { return find<QLabel>("标签_联盟")->text() == "联盟账号：联盟测试号"; }));
    }

    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& row : m_app->session()->log().rows()) {
            texts.push_back(row.text);
        }
        return texts;
    }

    MainSession& session() { return *m_app->session(); }
    MainWindow& window() { return session().window(); }
    // Searches the main window; the authorisation window is a window of its own and is searched
    // with control() directly.
    template <typename T> T* find(const char* name) { return control<T>(window(), name); }

    QStringList items(const char* combo)
    {
        QStringList out;
        auto* box = find<QComboBox>(combo);
        for (int i = 0; i < box->count(); ++i) {
            out << box->itemText(i);
        }
        return out;
    }

    // Members are destroyed in reverse order: the program first, then the platform, the dialog and
    // the fakes, and the folder last, so nothing the program was built on goes before it.
    QTemporaryDir m_dir;
    FakeAlliance m_alliance;
    FakeOAuth m_oauth;
    FakeMakerServices m_maker;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
};

// With empty fields the button only asks a question; with both filled it starts one helper, whose
// simulated start sends the answer that completes the login.
TEST_F(AllianceTest, LoginButtonStartsTheHelperWhoseMailboxAnswerLogsIn)
{
    startProgram();
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("按钮_登录联盟")->click();
    ASSERT_EQ(m_dialog.questions().size(), 1u);
    EXPECT_EQ(m_dialog.questions()[0].text, "请填写（alimama.com）账号或者密码！");
    EXPECT_EQ(m_dialog.questions()[0].title, "提示：");
    // Only the recommended-deals helper, which starts with the program.
    const auto loginStarts = [this] {
        // Filters a fresh copy of the process list by the end of the program path, so each call
        // shows the running flags of that moment.
        std::vector<SimProcess> starts = m_platform->sim.processes.processes();
        std::erase_if(starts, [](const SimProcess& p) { return !p.program.ends_with("RudozurAzeza"); });
        return starts;
    };
    EXPECT_TRUE(loginStarts().empty());

    find<QLineEdit>("编辑框_联盟账号")->setText("店主");
    find<QLineEdit>("编辑框_联盟密码")->setText("pass word");
    find<QCheckBox>("选择框_自动登录")->setChecked(true);
    EXPECT_EQ(find<QLineEdit>("编辑框_联盟密码")->echoMode(), QLineEdit::Password);
    // Registered before the click, so the answer is sent however early the process starts.
    m_platform->sim.processes.onStart([this](const SimProcess&) {
        m_platform->sim.mailbox.send("rudozurazeza", TextUtil::utf8ToGbk(m_alliance.loginPayload()));
    });
    find<QAbstractButton>("按钮_登录联盟")->click();
    ASSERT_TRUE(pump([&] { return find<QLabel>("标签_联盟")->text() == "联盟账号：联盟测试号"; }));

    const auto started = loginStarts();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(fs::path(started[0].program), root() / "RUdiz/RudozurAzeza");
    // One argument and no more: account and password must not appear on the command line, which
    // other processes can read.
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{"xuediao"});
    EXPECT_TRUE(started[0].input.starts_with("店主\npass word\n")) << "the account travels on the input";
    EXPECT_EQ(FileUtil::readFile(root() / "RUdiz/DL.qz").value_or(""), std::to_string(window().winId()));
    EXPECT_NE(session().alliance().cookie().find("cookie2=fake-session"), std::string::npos);
    EXPECT_EQ(session().mailbox().read("rudozurazeza"), "") << "the handler empties the mailbox";

    // Closing ends the helper the program started.
    m_dialog.setNextAnswer(MessageDialog::kOk);
    EXPECT_TRUE(window().close());
    // Asks loginStarts() again because the earlier result is a copy taken while the helper was
    // still running.
    EXPECT_FALSE(loginStarts()[0].running);
}

TEST_F(AllianceTest, GetPidFillsTheThreeChannelListsAndTheChoiceIsKept)
{
    startProgram();
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("按钮_获取PID")->click();
    ASSERT_EQ(m_dialog.questions().size(), 1u);
    EXPECT_EQ(m_dialog.questions()[0].text, "请先登录联盟！");
    // A count of zero shows that the refusal came before any request for positions was sent.
    EXPECT_EQ(m_alliance.fake().count("/common/adzone/adzoneManage.json"), 0u);

    logIn();
    // The middle position has an empty PID and is dropped, so three positions give two entries,
    // and the prompt in front makes the count of 3 awaited below.
    m_alliance.setPositions({{"QQ推广", "mm_12_34_56"}, {"作废", ""}, {"微信推广", "mm_12_34_78"}});
    find<QAbstractButton>("按钮_获取PID")->click();
    // One list is awaited and the other two are checked without more pumping, so they must be
    // filled by the time this one is.
    ASSERT_TRUE(pump([&] { return find<QComboBox>("组合框_pid手淘群")->count() == 3; }));
    const QStringList positions{"QQ推广(mm_12_34_56)", "微信推广(mm_12_34_78)"};
    EXPECT_EQ(items("组合框_pidQQ群"), QStringList{"请选择QQ群PID！"} + positions);
    EXPECT_EQ(items("组合框_pid微信群"), QStringList{"请选择微信群PID！"} + positions);
    EXPECT_EQ(items("组合框_pid手淘群"), QStringList{"请选择手淘群PID！"} + positions);
    EXPECT_EQ(find<QComboBox>("组合框_pidQQ群")->currentIndex(), 0);
    // With nothing chosen the setting holds the prompt text, so a non-empty value does not mean
    // that a PID was picked.
    EXPECT_EQ(session().settings().snapshot()->组合框_pid微信群, "请选择微信群PID！");
    saveArtifact(window(), "page-alliance");

    // The 群发 page's per-group list has a button of its own.
    find<QAbstractButton>("按钮_分群获取PID")->click();
    ASSERT_TRUE(pump([&] { return find<QComboBox>("组合框_分群pid")->count() == 3; }));
    EXPECT_EQ(items("组合框_分群pid"), QStringList{"请选择推广位PID！"} + positions);
    // So has the diary's sub-page of 数据.
    find<QAbstractButton>("按钮_获取日记PID")->click();
    ASSERT_TRUE(pump([&] { return find<QComboBox>("组合框_pid日记")->count() == 3; }));
    EXPECT_EQ(items("组合框_pid日记"), QStringList{"请选择日记PID！"} + positions);

    find<QComboBox>("组合框_pidQQ群")->setCurrentIndex(1);
    EXPECT_EQ(session().settings().snapshot()->组合框_pidQQ群, "QQ推广(mm_12_34_56)");
    find<QAbstractButton>("按钮_保存配置")->click();
    startProgram();
    // After the restart the list holds the saved choice alone, without the prompt or the other
    // position, until the positions are fetched again.
    EXPECT_EQ(items("组合框_pidQQ群"), QStringList{"QQ推广(mm_12_34_56)"});
    EXPECT_EQ(find<QComboBox>("组合框_pidQQ群")->currentText(), "QQ推广(mm_12_34_56)");
}

// Follows the session value from the fake page into the field, the settings and the maker's store,
// then checks that it is readable neither in the log nor in the saved file, and that deleting the
// authorisation removes it.
TEST_F(AllianceTest, AuthorizationWindowCatchesTheSessionValueKeepsItSealedAndCloses)
{
    startProgram();
    logIn();
    // The PID is put into the settings directly, without fetching positions. Its first number, 12
    // in mm_12_34_56, is the key under which the store is asked below.
    session().settings().update([](Settings& s) { s.组合框_pidQQ群 = "QQ推广(mm_12_34_56)"; });
    find<QAbstractButton>("单选框_多台电脑登录")->click();
    find<QAbstractButton>("按钮_api授权")->click();
    // The window does not open within the click: a worker handles the request first, so the loop
    // has to run.
    ASSERT_TRUE(pump([&] { return session().allianceActions().authorizationWindow() != nullptr; }));
    AuthorizationWindow* opened = session().allianceActions().authorizationWindow();
    EXPECT_EQ(opened->windowTitle(), "登录授权");
    EXPECT_EQ(opened->size(), QSize(600, 550));
    // The window goes away soon after accepting, so its final look can only be checked inside the
    // signal. The pointer must not be used once authorizationWindow() is null again.
    QObject::connect(opened, &AuthorizationWindow::accepted, [opened] {
        EXPECT_FALSE(control<QWidget>(*opened, "互联网浏览器")->isVisible());
        saveArtifact(*opened, "window-authorization-caught");
    });

    auto* token = find<QLineEdit>("编辑框_ccess_token");
    ASSERT_TRUE(pump([&] { return token->text() == kToken; }));
    // displayText() is what the field paints; it must differ from text(), which still gives the
    // program the real value.
    EXPECT_NE(token->displayText(), kToken);
    EXPECT_EQ(session().settings().snapshot()->编辑框_ccess_token, kToken);
    EXPECT_EQ(m_maker.entry("12").session, kToken) << "shared for the other computers";
    ASSERT_TRUE(pump([&] { return session().allianceActions().authorizationWindow() == nullptr; }));
    const auto log = logTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "API授权成功"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "API授权，保存服务器状态：成功"), log.end());
    for (const std::string& line : log) {
        EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    }
    find<QAbstractButton>("按钮_保存配置")->click();
    // The raw bytes can be searched without converting from GBK, because the value is plain ASCII
    // and would look the same in both encodings.
    EXPECT_EQ(FileUtil::readFile(root() / "config/config.qz").value_or("").find(kToken), std::string::npos);

    find<QAbstractButton>("按钮_api删除授权")->click();
    ASSERT_TRUE(pump([&] { return token->text().isEmpty(); }));
    EXPECT_EQ(session().settings().snapshot()->编辑框_ccess_token, "");
    EXPECT_NE(m_maker.entry("12").session, kToken);
}

// The authorisation request asks its question from a worker; the program going away meanwhile
// must let the question be answered instead of waiting for the worker that waits for it.
TEST_F(AllianceTest, ProgramGoingAwayWhileARequestWaitsForItsQuestionEnds)
{
    startProgram();
    logIn();
    // Starting and logging in may have asked questions already, so the wait below looks for a
    // change in the count.
    const std::size_t asked = m_dialog.questions().size();
    find<QAbstractButton>("按钮_api授权")->click(); // no PID chosen: the worker asks for one
    // Yields without running the Qt loop, so the question is still unanswered when the program is
    // taken down.
    while (m_dialog.questions().size() == asked) {
        std::this_thread::yield();
    }
    // No answer was queued, so a real dialog appears and this timer closes it. Timers fire only
    // while an event loop runs, so the test ends only if the teardown keeps this thread's loop
    // going.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
    });
    // Repeats, since the dialog may appear some time after the teardown has begun; a tick without
    // a modal dialog does nothing.
    answer.start(10);
    m_app.reset();
    EXPECT_EQ(m_dialog.questions().back().text, "请先设置默认PID！");
}

// The window's look while the page loads, for review; another client id makes the fake page stay.
TEST_F(AllianceTest, AuthorizationWindowIsGrabbedForReview)
{
    FakeOAuth otherApplication("87654321");
    ASSERT_TRUE(otherApplication.start());
    // Built without an Application; the callback does nothing because no session value is expected
    // here.
    AuthorizationWindow window(AuthorizationGrant(otherApplication.authorizeUrl(), kAppKey),
                               [](const std::string&, std::stop_token) {});
    window.show();
    auto* browser = control<QWebEngineView>(window, "互联网浏览器");
    bool loaded = false;
    // A failed load leaves the flag false, so the loop below runs to its 30 second limit and the
    // check after it fails.
    QObject::connect(browser, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    QElapsedTimer timer;
    timer.start();
    // pump() cannot be used here: it goes through m_platform, which is null until startProgram()
    // has run.
    while (!loaded && timer.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(loaded);
    // The page is drawn a moment after it has loaded.
    for (timer.restart(); timer.elapsed() < 500;) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(browser->isVisible());
    // The opposite of the caught state, in which the browser is the hidden one.
    EXPECT_FALSE(control<QWidget>(window, "图片框1")->isVisible());
    saveArtifact(window, "window-authorization");
}

} // namespace

/*
 * Runs the Qt platform classes under a live application: posted work, timers, waits that a stop
 * token can end, the accelerated clock, the clipboard and the mailbox. The test thread is the UI
 * thread, so what is due there happens only while the test serves events, through pumpUntil(),
 * processEvents() or a wait. A plain join or blocking read at the wrong moment would leave a
 * worker or sender waiting for this thread. Mailbox tests use a helper program as the sender in
 * another process and judge it by its exit code. What needs another user's identity is tested only
 * as root.
 */
#include "platform/linux/PrivateFolder.h"
#include "platform/qt/AcceleratedRuntime.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtMailboxTransport.h"
#include "platform/qt/QtRuntime.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLocalSocket>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

// Qt allows one application object at a time and keeps references to argc and argv, so all of them
// are static and shared by the tests. The thread of the first call becomes the UI thread, which is
// why SetUp() makes that call before a test starts a worker.
QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "platform_qt_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication instance(argc, argv);
    return instance;
}

// Runs the event loop until done() holds; false when it never did.
bool pumpUntil(const std::function<bool()>& done)
{
    // done() is asked before the deadline and before any event is served, so a condition that
    // already holds passes without running the loop. Tests that want pending events handled first
    // call processEvents() themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // processEvents() returns as soon as nothing is pending, so the short sleep keeps this
        // from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Gives each test a folder of its own, deleted afterwards, and makes sure the application exists
// before the test builds any Qt object.
class QtPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(m_dir.isValid());
    }
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
};

TEST_F(QtPlatformTest, UiThreadRunsPostedAndInvokedWorkOnTheUiThread)
{
    QtRuntime rt;
    std::atomic<bool> postedOnUi = false;
    std::atomic<bool> invokedOnUi = false;
    std::atomic<bool> workerDone = false;
    std::jthread worker([&] {
        EXPECT_FALSE(rt.uiThread().isUiThread());
        // post() only queues the work, while invokeAndWait() holds the worker until the UI thread
        // has run it. The test therefore has to pump; joining the worker here would leave both
        // threads waiting for each other.
        rt.uiThread().post([&] { postedOnUi = rt.uiThread().isUiThread(); });
        rt.uiThread().invokeAndWait([&] { invokedOnUi = QThread::currentThread() == app().thread(); });
        workerDone = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return workerDone && postedOnUi; }));
    EXPECT_TRUE(invokedOnUi);
    bool direct = false;
    // Called on the UI thread, it has to run the function directly, since nobody else would serve
    // the queue.
    rt.uiThread().invokeAndWait([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST_F(QtPlatformTest, TimersTickOnTheUiThreadAndStopFromAWorker)
{
    QtRuntime rt;
    auto timer = rt.createTimer();
    std::atomic<int> ticks = 0;
    // A plain bool will do, as only ticks write it and they run on the thread that reads it.
    bool allOnUi = true;
    timer->onTick([&] {
        allOnUi = allOnUi && rt.uiThread().isUiThread();
        ++ticks;
    });
    timer->setPeriod(5);
    EXPECT_EQ(timer->period(), 5);
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }));
    // The worker is joined without serving events, so stopping a timer from a worker must not need
    // the UI thread's help.
    std::jthread([&] { timer->setPeriod(0); }).join();
    EXPECT_EQ(timer->period(), 0);
    // Lets work that was queued before the stop run now, so the count taken next is final.
    QCoreApplication::processEvents();
    const int stoppedAt = ticks;
    // Fifty milliseconds would be ten periods of a timer still running, and a wait on this thread
    // serves its events.
    rt.createWaiter()->wait(50);
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_TRUE(allOnUi);
}

TEST_F(QtPlatformTest, AWaitOnTheUiThreadKeepsTheEventLoopRunning)
{
    QtRuntime rt;
    bool ran = false;
    rt.uiThread().post([&] { ran = true; });
    // wait() returns true when the time ran out and false when a stop ended it.
    EXPECT_TRUE(rt.createWaiter()->wait(30));
    EXPECT_TRUE(ran);
}

TEST_F(QtPlatformTest, AStopWakesAWaitAtOnceOnEitherThread)
{
    QtRuntime rt;
    using namespace std::chrono;
    const auto start = steady_clock::now();

    std::stop_source workerStop;
    // Starts as true, so the false checked below can only come from the wait.
    std::atomic<bool> workerResult = true;
    std::jthread worker([&] { workerResult = rt.createWaiter(workerStop.get_token())->wait(600'000); });
    // Gives the worker time to get into its wait. If the stop comes first, the result must be the
    // same, so the test does not depend on this pause.
    std::this_thread::sleep_for(milliseconds(20));
    workerStop.request_stop();
    worker.join();
    EXPECT_FALSE(workerResult);

    std::stop_source uiStop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(milliseconds(20));
        uiStop.request_stop();
    });
    EXPECT_FALSE(rt.createWaiter(uiStop.get_token())->wait(600'000));
    EXPECT_FALSE(rt.createWaiter(uiStop.get_token())->wait(600'000)); // already stopped
    // Woken by the stop, not by the ten minutes running out.
    EXPECT_LT(steady_clock::now() - start, minutes(1));
}

// Waits and ticks on the accelerated clock: a worker's wait ends only once the clock has passed
// it, ticks run on the UI thread no sooner than they are due, and a stopped timer runs no tick.
TEST_F(QtPlatformTest, TheAcceleratedClockRunsWaitsAndTicksInVirtualTime)
{
    constexpr std::int64_t kStart = 1'765'789'200'000; // 2025-12-15 09:00 UTC
    AcceleratedRuntime rt(kStart, 3600);
    EXPECT_GE(rt.clock().nowMillis(), kStart);
    const LocalDateTime local = rt.clock().localNow();
    // The clock moves on between the two readings, so only the day is compared.
    EXPECT_EQ(local.day, QtClock::localOf(rt.clock().nowMillis()).day);

    // Zero means not yet reached; the pump below uses wokeAt as the sign that the worker has
    // finished its wait.
    std::atomic<std::int64_t> waitedFrom = 0;
    std::atomic<std::int64_t> wokeAt = 0;
    std::jthread worker([&] {
        // Read before the wait begins, and wokeAt after it ends, so the difference can be longer
        // than the wait but never shorter.
        waitedFrom = rt.clock().nowMillis();
        EXPECT_TRUE(rt.createWaiter()->wait(600'000)); // ten virtual minutes
        wokeAt = rt.clock().nowMillis();
    });

    auto timer = rt.createTimer();
    std::vector<std::int64_t> tickTimes;
    bool allOnUi = true;
    timer->onTick([&] {
        allOnUi = allOnUi && rt.uiThread().isUiThread();
        tickTimes.push_back(rt.clock().nowMillis());
    });
    // Read before the period is set, so due times counted from here are never later than the
    // timer's own.
    const std::int64_t setAt = rt.clock().nowMillis();
    timer->setPeriod(60'000);
    EXPECT_TRUE(pumpUntil([&] { return tickTimes.size() >= 5 && wokeAt != 0; }));
    worker.join();
    EXPECT_GE(wokeAt - waitedFrom, 600'000);
    EXPECT_TRUE(allOnUi);
    // Tick i is due i + 1 periods after the start, and never runs before.
    for (std::size_t i = 0; i < tickTimes.size(); ++i) {
        // The first tick may come at 60,000 ms after setAt at the earliest and the fifth at
        // 300,000. Late ticks are allowed, early ones are not.
        EXPECT_GE(tickTimes[i] - setAt, static_cast<std::int64_t>(i + 1) * 60'000) << "tick " << i;
    }

    // A new period counts from now; a stop holds even when a tick had fallen due.
    timer->setPeriod(0);
    const std::size_t stopped = tickTimes.size();
    // Five periods long, so a timer still running would show.
    EXPECT_TRUE(rt.createWaiter()->wait(300'000)); // on the UI thread: events are served meanwhile
    EXPECT_EQ(tickTimes.size(), stopped);

    // A stop ends a long wait on either thread at once.
    std::stop_source stop;
    // The stop may come before or after the wait begins; either way the wait of one virtual day
    // must return false.
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_FALSE(rt.createWaiter(stop.get_token())->wait(86'400'000));
    std::stop_source workerStop;
    std::atomic<bool> workerResult = true;
    std::jthread longWait([&] { workerResult = rt.createWaiter(workerStop.get_token())->wait(86'400'000); });
    workerStop.request_stop();
    longWait.join();
    EXPECT_FALSE(workerResult);
}

TEST_F(QtPlatformTest, ClipboardRoundTripsEveryFormat)
{
    QtRuntime rt;
    QtClipboard clipboard(rt.uiThread());
    const std::string picture = path("pic.png");
    // Width and height differ, so swapping them would show.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));

    EXPECT_TRUE(clipboard.setText("淘口令 ￥abc￥"));
    EXPECT_EQ(clipboard.text(), "淘口令 ￥abc￥");
    EXPECT_TRUE(clipboard.setUnicodeText("表情 😀"));
    EXPECT_EQ(clipboard.text(), "表情 😀");

    // The length 22 is the 18 characters of the tag plus four bytes. It has to be given, or the
    // string would end at the zero byte; 0xff is never valid in UTF-8, so the data must pass
    // through as bytes, not as text.
    const std::string rich = std::string("<QQRichEditFormat>\xc8\xba\x00\xff", 22) + "</QQRichEditFormat>";
    EXPECT_TRUE(clipboard.setCustom(Clipboard::kQqRichEditFormat, rich));
    EXPECT_EQ(clipboard.custom(Clipboard::kQqRichEditFormat), rich);
    EXPECT_EQ(clipboard.text(), std::nullopt); // that format alone, nothing beside it
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(),
              QStringList{"application/x-qt-windows-mime;value=\"QQ_RichEdit_Format\""});

    EXPECT_TRUE(clipboard.setImageFile(picture));
    // The picture comes back as the bytes of a PNG file, whatever form the clipboard keeps it in.
    const auto png = clipboard.image();
    ASSERT_TRUE(png);
    const QImage back = QImage::fromData(QByteArray::fromStdString(*png), "PNG");
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));

    const std::string html = "<html><body><img src=\"" + picture + "\" id=\"img\" /></body></html>";
    // Given a picture file, setHtml() offers the picture itself beside the markup. Each set
    // replaces the whole content, so the plain HTML set afterwards leaves no image behind.
    EXPECT_TRUE(clipboard.setHtml(html, picture));
    EXPECT_NE(clipboard.html()->find(picture), std::string::npos);
    EXPECT_TRUE(clipboard.image());
    EXPECT_TRUE(clipboard.setHtml("<b>粗体</b>"));
    EXPECT_EQ(clipboard.html(), "<b>粗体</b>");
    EXPECT_FALSE(clipboard.image());

    // A picture that cannot be read fails and leaves the clipboard as it was.
    EXPECT_FALSE(clipboard.setImageFile(path("missing.png")));
    EXPECT_FALSE(clipboard.setHtml(html, path("missing.png")));
    // The name goes between quotes in the MIME type seen above, where a quote of its own would end
    // it early.
    EXPECT_FALSE(clipboard.setCustom("bad\"name", "x"));
    EXPECT_EQ(clipboard.html(), "<b>粗体</b>");
}

TEST_F(QtPlatformTest, ClipboardWorksFromAWorker)
{
    QtRuntime rt;
    QtClipboard clipboard(rt.uiThread());
    std::atomic<bool> done = false;
    // Written by the worker before it sets done and read only after done was seen, so the atomic
    // flag is enough to order the two.
    std::optional<std::string> seen;
    std::jthread worker([&] {
        clipboard.setText("来自工作线程");
        seen = clipboard.text();
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    EXPECT_EQ(seen, "来自工作线程");
}

class MailboxTest : public QtPlatformTest {
protected:
    // Only the path: the folder itself appears with the first listen() or PrivateFolder::ensure().
    std::string folder() const { return path("mailbox"); }

    // Sends the payload from another process; its exit code. said: what it wrote on stderr.
    int sendFromHelper(const std::string& name, const std::string& payload, std::string* said = nullptr,
                       const std::string& from = {})
    {
        // The payload travels in a file because a command-line argument ends at the first zero
        // byte. The stream is closed at the end of the next statement, before the helper reads it.
        const std::string file = path("payload.bin");
        std::ofstream(file, std::ios::binary) << payload;
        QProcess helper;
        helper.start(XD_MAILBOX_SEND, {QString::fromStdString(from.empty() ? folder() : from),
                                       QString::fromStdString(name), QString::fromStdString(file)});
        // Waiting with QProcess alone would not do: the helper waits for a receipt that a
        // transport in this thread can give only while events are served.
        if (!pumpUntil([&] { return helper.state() == QProcess::NotRunning; }))
            return -1;
        if (said)
            *said = helper.readAllStandardError().toStdString();
        // The value -1 stands for a crash or a helper still running at the limit, apart from the
        // helper's own codes 0 to 2.
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    }

    // A transport whose lines are kept in m_lines.
    QtMailboxTransport::Diagnostic keepLines()
    {
        // Holds a pointer to the fixture, which outlives the transports, as those are locals of
        // the tests.
        return [this](const std::string& line) { m_lines.push_back(line); };
    }
    bool saidSomething(const std::string& piece) const
    {
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const std::string& line) { return line.find(piece) != std::string::npos; });
    }

    std::vector<std::string> m_lines;
};

TEST_F(MailboxTest, PayloadsFromAHelperProcessReachTheirOwnMailbox)
{
    // The second argument is the largest payload in bytes; 1001 is refused further down.
    QtMailboxTransport transport(folder(), 1000);
    std::vector<std::string> login;
    std::vector<std::string> deals;
    ASSERT_TRUE(transport.listen("rudozurazeza", [&](const std::string& p) {
        EXPECT_TRUE(QThread::currentThread() == app().thread());
        login.push_back(p);
    }));
    ASSERT_TRUE(transport.listen("haodantuijian", [&](const std::string& p) { deals.push_back(p); }));
    struct stat st {};
    ASSERT_EQ(stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The first payload is not valid UTF-8. The second holds a zero byte, a line break and 0x02,
    // which is also the receipt byte; inside a payload none of them may be taken for part of the
    // protocol.
    const std::string gbk = "yhm[\xd5\xc5\xc8\xfd]yhmcookies[a=1; b=2]cookies";
    const std::string binary("x\0\n\x02y", 5);
    EXPECT_EQ(sendFromHelper("rudozurazeza", gbk), 0);
    EXPECT_EQ(sendFromHelper("haodantuijian", binary), 0);
    EXPECT_EQ(sendFromHelper("haodantuijian", ""), 0);
    EXPECT_TRUE(pumpUntil([&] { return login.size() == 1 && deals.size() == 2; }));
    EXPECT_EQ(login, std::vector<std::string>{gbk});
    EXPECT_EQ(deals, (std::vector<std::string>{binary, ""}));

    // Too large, or nobody listening: the sender learns it was not delivered.
    EXPECT_EQ(sendFromHelper("rudozurazeza", std::string(1001, 'x')), 1);
    EXPECT_EQ(sendFromHelper("shoutaologin", "x"), 1);
    // Gives a message let in by mistake the chance to arrive before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(login.size(), 1u);
}

TEST_F(MailboxTest, NamesAreCheckedAndTakenOnce)
{
    QtMailboxTransport transport(folder());
    auto ignore = [](const std::string&) {};
    // A name becomes a socket file in the folder, so anything that could lead elsewhere is
    // refused, as are the empty name, spaces, non-ASCII letters and a name of 65 characters.
    const std::vector<std::string> badNames{"", "../x", "a/b", "名字", "a b", std::string(65, 'a')};
    for (const std::string& bad : badNames)
        EXPECT_FALSE(transport.listen(bad, ignore)) << bad;
    EXPECT_TRUE(transport.listen("shoutaologin", ignore));
    EXPECT_FALSE(transport.listen("shoutaologin", ignore));
    QtMailboxTransport second(folder());
    EXPECT_FALSE(second.listen("shoutaologin", ignore)); // live elsewhere: not taken over
    // The sender checks names as well, not just the listener.
    EXPECT_FALSE(transport.send("../x", "payload"));
}

// Two program folders (two accounts) each get their own mailboxes, handed to their helpers
// through the environment; the same folder through a link is the same.
TEST_F(MailboxTest, EachProgramFolderHasMailboxesOfItsOwn)
{
    // A null array means the variable was unset, an empty one that it was set to nothing. The
    // restore at the end uses this to unset the mailbox variable again instead of leaving it
    // empty.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray givenBefore = qgetenv(PrivateFolder::kMailboxFolderVariable);
    // Moves the per-user folder into the test's own, so mailboxes of a running program are not
    // touched.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(path("runtime")));
    ASSERT_TRUE(PrivateFolder::ensure(path("runtime")));
    std::filesystem::create_directories(path("first"));
    std::filesystem::create_directories(path("second"));
    std::filesystem::create_directory_symlink(path("first"), path("link"));
    const std::string first = PrivateFolder::forProgramFolder(path("first"));
    const std::string second = PrivateFolder::forProgramFolder(path("second"));
    EXPECT_NE(first, second);
    EXPECT_EQ(PrivateFolder::forProgramFolder(path("link")), first);
    EXPECT_EQ(std::filesystem::path(first).parent_path(), PrivateFolder::defaultPath());

    const auto transportOf = [&](const std::string& folder) {
        // The default constructor reads the variable at once and keeps the folder. The variable
        // already names the second folder when firstProgram starts to listen, yet that one still
        // uses the first.
        qputenv(PrivateFolder::kMailboxFolderVariable, QByteArray::fromStdString(folder));
        return std::make_unique<QtMailboxTransport>();
    };
    std::vector<std::string> gotFirst;
    std::vector<std::string> gotSecond;
    const auto firstProgram = transportOf(first);
    const auto secondProgram = transportOf(second);
    // The per-user folder is made on the way, private too.
    ASSERT_TRUE(firstProgram->listen("rudozurazeza", [&](const std::string& p) { gotFirst.push_back(p); }));
    ASSERT_TRUE(secondProgram->listen("rudozurazeza", [&](const std::string& p) { gotSecond.push_back(p); }));
    EXPECT_EQ(PrivateFolder::problem(PrivateFolder::defaultPath()), "");
    EXPECT_EQ(PrivateFolder::problem(first), "");
    const auto helperOfFirst = transportOf(first);
    // A helper sends from its own thread, as from its own process.
    std::future<bool> sent =
        std::async(std::launch::async, [&] { return helperOfFirst->send("rudozurazeza", "yhm[first]yhm"); });
    // send() returns only after the receipt, which this thread gives while pumping, so calling it
    // from here would block. The zero wait merely asks whether it is done.
    EXPECT_TRUE(pumpUntil([&] {
        return gotFirst.size() == 1 && sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(sent.get());
    EXPECT_TRUE(gotSecond.empty());

    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    if (givenBefore.isNull())
        qunsetenv(PrivateFolder::kMailboxFolderVariable);
    else
        qputenv(PrivateFolder::kMailboxFolderVariable, givenBefore);
}

TEST_F(MailboxTest, SenderGivesNothingToAFolderThatIsNotPrivate)
{
    QtMailboxTransport transport(folder());
    std::vector<std::string> got;
    // The mailbox listens throughout, so a failed send below is due to the folder and not to a
    // missing listener.
    ASSERT_TRUE(transport.listen("rudozurazeza", [&](const std::string& p) { got.push_back(p); }));
    ASSERT_EQ(symlink(folder().c_str(), path("link").c_str()), 0);

    struct Case {
        const char* what;
        std::function<void()> shape; // makes the folder so; the next case starts from 0700 again
        std::string from;            // the folder the sender is given
        const char* said;
    };
    // The 0710 case shows that a single extra bit is enough to be refused. In the link case the
    // folder behind it is in order, and the link itself is the reason.
    const Case cases[] = {
        {"open to others", [&] { ASSERT_EQ(chmod(folder().c_str(), 0755), 0); }, folder(), "mode 0755"},
        {"group may enter", [&] { ASSERT_EQ(chmod(folder().c_str(), 0710), 0); }, folder(), "mode 0710"},
        {"a link to it", [] {}, path("link"), "symbolic link"},
        {"another user's", [&] { ASSERT_EQ(chown(folder().c_str(), 65534, 65534), 0); },
         geteuid() == 0 ? folder() : std::string(), "belongs to user 65534"},
    };
    for (const Case& c : cases) {
        if (c.from.empty())
            continue; // making a folder another user's needs root
        SCOPED_TRACE(c.what);
        c.shape();
        std::string said;
        EXPECT_EQ(sendFromHelper("rudozurazeza", "yhm[x]yhm", &said, c.from), 1);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // Back to 0700 and to our own user, so each case differs from a good folder in one point
        // only.
        ASSERT_EQ(chmod(folder().c_str(), 0700), 0);
        ASSERT_EQ(chown(folder().c_str(), geteuid(), getegid()), 0);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.empty());
    // Back in shape, the same sender gets through.
    EXPECT_EQ(sendFromHelper("rudozurazeza", "yhm[x]yhm"), 0);
    EXPECT_TRUE(pumpUntil([&] { return got.size() == 1; }));
}

TEST_F(MailboxTest, SenderGivesNothingToAServerOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Another user's server in our folder, as though it had been there first.
    ASSERT_TRUE(PrivateFolder::ensure(folder()));
    // The other user has to pass through the outer folder and create a socket in the inner one.
    // The inner one is closed again once the server is up.
    ASSERT_EQ(chmod(m_dir.path().toStdString().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder().c_str(), 0777), 0);
    const std::string socketPath = folder() + "/rudozurazeza.sock";
    // One pipe tells the parent that the server is listening, the other how many bytes it
    // received.
    int ready[2];
    int told[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(told), 0);
    // The child leaves by _exit on every path. A normal return would run the fixture's cleanup
    // there and delete the folder while the parent is using it.
    const pid_t child = fork();
    if (child == 0) {
        // Ends the child if no sender ever connects, so the parent's blocking reads and waitpid
        // come to an end.
        alarm(20);
        // The group goes first: once the user is changed, the right to change the group is lost.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the field is copied into a zeroed structure, so the path always ends
        // in a zero.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            _exit(4);
        const char up = 1;
        if (write(ready[1], &up, 1) != 1)
            _exit(5);
        const int peer = accept(fd, nullptr, nullptr);
        // Takes everything and answers with a receipt, as a mailbox would.
        int total = 0;
        char buffer[256];
        // Reads until the sender hangs up. The receipt goes out after the first bytes, so a sender
        // that relied on the receipt alone would report success.
        for (ssize_t n; (n = read(peer, buffer, sizeof buffer)) > 0;) {
            if (total == 0 && write(peer, "\x02", 1) != 1)
                _exit(6);
            total += static_cast<int>(n);
        }
        _exit(write(told[1], &total, sizeof total) == sizeof total ? 0 : 7);
    }
    // With its own write ends closed, the parent's reads return short if the child dies, instead
    // of waiting for good.
    close(ready[1]);
    close(told[1]);
    char up = 0;
    ASSERT_EQ(read(ready[0], &up, 1), 1);
    // The folder is private again and still ours, so the only thing left to object to is the user
    // behind the socket.
    ASSERT_EQ(chmod(folder().c_str(), 0700), 0);

    std::string said;
    EXPECT_EQ(sendFromHelper("rudozurazeza", "cookies[cookie2=secret]cookies", &said), 1);
    EXPECT_NE(said.find("user 65534"), std::string::npos) << said;
    int total = -1;
    // Returns once the sender has hung up and the child has reported. The initial -1 keeps a
    // failed read from passing for zero bytes.
    EXPECT_EQ(read(told[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    EXPECT_EQ(total, 0) << "the other user's server read nothing";
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(told[0]);
}

TEST_F(MailboxTest, SenderWithoutAWholeMessageIsClosedAtTheDeadline)
{
    QtMailboxTransport::Limits limits;
    limits.deadlineMs = 300;
    QtMailboxTransport transport(folder(), limits, keepLines());
    std::vector<std::string> got;
    ASSERT_TRUE(transport.listen("rudozurazeza", [&](const std::string& p) { got.push_back(p); }));
    // A message is its length in decimal digits, a line break, then that many bytes. The cases
    // stop before the length, inside it, and after three of the five bytes.
    for (const QByteArray& sent : {QByteArray(), QByteArray("5"), QByteArray("5\nhel")}) {
        SCOPED_TRACE(sent.toStdString());
        QLocalSocket slow;
        slow.connectToServer(QString::fromStdString(transport.socketPath("rudozurazeza")));
        ASSERT_TRUE(slow.waitForConnected(5000));
        slow.write(sent);
        EXPECT_TRUE(pumpUntil([&] { return slow.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_TRUE(saidSomething("within 300 ms"));
        EXPECT_EQ(transport.pendingConnections(), 0u);
        // Each case must produce its own line about the deadline, not pass on the one before.
        m_lines.clear();
    }
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(transport.bufferedBytes(), 0u);
}

TEST_F(MailboxTest, HalfSentMessagesHoldOnlyWhatTheLimitsAllow)
{
    QtMailboxTransport::Limits limits;
    limits.maxPayload = 1000;
    limits.maxPending = 4;
    // Room is reserved by the announced length: two messages of 999 take 1998, and a third would
    // make 2997, over the 2500. Counted by the 500 bytes actually sent, four would fit, as many as
    // maxPending allows.
    limits.maxBuffered = 2500;
    // Far longer than the test takes, so the deadline closes none of the connections counted here.
    limits.deadlineMs = 120000;
    QtMailboxTransport transport(folder(), limits, keepLines());
    std::vector<std::string> got;
    ASSERT_TRUE(transport.listen("haodantuijian", [&](const std::string& p) { got.push_back(p); }));

    // Twenty senders each announce one byte short of the limit and send half of it.
    std::vector<std::unique_ptr<QLocalSocket>> senders;
    for (int i = 0; i < 20; ++i) {
        auto sender = std::make_unique<QLocalSocket>();
        sender->connectToServer(QString::fromStdString(transport.socketPath("haodantuijian")));
        ASSERT_TRUE(sender->waitForConnected(5000));
        // Each sender has its own letter, from a to t.
        sender->write("999\n" + QByteArray(500, 'a' + static_cast<char>(i)));
        senders.push_back(std::move(sender));
    }
    const auto closed = [&] {
        return std::count_if(senders.begin(), senders.end(),
                             [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
    };
    // Two of them fit in what the mailbox holds; the others are turned away at once.
    ASSERT_TRUE(pumpUntil([&] { return closed() == 18; })) << closed();
    EXPECT_LE(transport.pendingConnections(), limits.maxPending);
    EXPECT_LE(transport.bufferedBytes(), limits.maxBuffered);
    EXPECT_TRUE(saidSomething("held for other senders"));

    // The two that were let in still deliver.
    for (const auto& sender : senders) {
        // 500 bytes sent before and 499 now complete the announced 999.
        if (sender->state() == QLocalSocket::ConnectedState)
            sender->write(QByteArray(499, 'z'));
    }
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    for (const std::string& payload : got)
        EXPECT_EQ(payload.size(), 999u);
    EXPECT_EQ(transport.pendingConnections(), 0u);
    EXPECT_EQ(transport.bufferedBytes(), 0u);
    // The room is free again, and a payload of exactly the limit is accepted.
    EXPECT_EQ(sendFromHelper("haodantuijian", std::string(1000, 'x')), 0);
    EXPECT_TRUE(pumpUntil([&] { return got.size() == 3; }));
}

// Connects as another user straight through the socket and reports: 0 receipt, 1 refused,
// 2 could not connect. Only system calls after fork().
int connectAs(uid_t uid, const char* socketPath)
{
    const pid_t child = fork();
    if (child == 0) {
        // The group before the user here too, as the right to change it goes with the old user.
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(2);
        // The size without the closing zero: seven bytes, the length line and "hello".
        const char message[] = "5\nhello";
        if (write(fd, message, sizeof message - 1) < 0)
            _exit(1);
        char receipt = 0;
        _exit(read(fd, &receipt, 1) == 1 && receipt == 0x02 ? 0 : 1);
    }
    int status = 0;
    // Polls instead of blocking in waitpid, because the mailbox being tried lives in this thread
    // and answers only while events are served.
    pumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MailboxTest, APeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QtMailboxTransport transport(folder());
    std::vector<std::string> got;
    ASSERT_TRUE(transport.listen("rudozurazeza", [&](const std::string& p) { got.push_back(p); }));
    const std::string socketPath = transport.socketPath("rudozurazeza");

    // The private folder alone keeps the other user out.
    EXPECT_EQ(connectAs(65534, socketPath.c_str()), 2);
    // With the folder and socket opened up, the peer check still refuses.
    ASSERT_EQ(chmod(m_dir.path().toStdString().c_str(), 0755), 0);
    // The outer folder, the mailbox folder and the socket all have to be open: passing through a
    // folder needs its execute bit, and connecting needs write permission on the socket.
    ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
    EXPECT_EQ(connectAs(65534, socketPath.c_str()), 1);
    // The same open modes with our own user succeed, so the refusal above was due to the user.
    EXPECT_EQ(connectAs(geteuid(), socketPath.c_str()), 0);
    EXPECT_TRUE(pumpUntil([&] { return !got.empty(); }));
    // Exactly one message: the refused peer's identical "hello" was not delivered.
    EXPECT_EQ(got, std::vector<std::string>{"hello"});
}

} // namespace

/*
 * Exercises the Linux platform classes against the real system: child processes, signals, /proc,
 * lock files and key files, with the files kept in temporary folders. What another process does
 * shows up late, so the tests poll through eventually() instead of sleeping for a fixed time.
 * Locks are tried from a second process through the probe program, which Spawn::run runs to its
 * exit code and LockHolder keeps alive until it is killed.
 */
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/LinuxPower.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "platform/linux/SodiumSecretBox.h"
#include "platform/linux/Spawn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Things another process does happen a little later; wait for them, within reason.
bool eventually(const std::function<bool()>& done)
{
    // 500 rounds of 10 ms make about five seconds, plus the time done() itself takes.
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for an effect that came during the final sleep.
    return done();
}

// Owns a new folder for one test and deletes it with all its contents at the end of the scope.
// Declare it before the objects that use files in it, since locals are destroyed in reverse order.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X in place, so it needs a writable string of its own.
        std::string pattern = (fs::temp_directory_path() / "xd-linux-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Replaces what the file held. The stream is a temporary, so the text is written out and the file
// closed before the function returns.
void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(LinuxProcessesTest, StartsFindsAndEndsAChildByExecutableName)
{
    TempDir dir;
    // A private copy of sleep, so the name matches nobody else's processes.
    const std::string name = "xdsleep-" + std::to_string(getpid());
    // The name has at most 8 + 7 = 15 characters with a seven-digit pid, which is as much as the
    // kernel keeps of a process's short name.
    const fs::path program = dir.path() / name;
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);

    LinuxProcesses processes;
    const auto pid = processes.start(program.string(), {"30"});
    ASSERT_TRUE(pid);
    EXPECT_TRUE(eventually([&] { return processes.find(name) == std::vector<int>{*pid}; }));
    // Names match whatever their case, but only as a whole: one letter more finds nothing.
    EXPECT_EQ(processes.find("XDSLEEP-" + std::to_string(getpid())), std::vector<int>{*pid});
    EXPECT_TRUE(processes.find(name + "x").empty());

    EXPECT_EQ(processes.endByName(name), 1);
    EXPECT_TRUE(eventually([&] { return processes.find(name).empty(); }));
    EXPECT_EQ(processes.endByName(name), 0);
    // A program that cannot be run is reported by start() itself, as an empty result.
    EXPECT_FALSE(processes.start((dir.path() / "missing").string(), {}));
}

TEST(LinuxProcessesTest, HandsInputThroughStandardInputNotTheCommandLine)
{
    TempDir dir;
    const fs::path out = dir.path() / "got";
    LinuxProcesses processes;
    // The whole input arrives and the pipe is closed after it, so cat ends.
    const std::string input = "account\npass word\n" + std::string(200000, 'x');
    // The script renames the file only after cat has ended, so "got" never exists half written. If
    // the pipe stayed open, cat would wait for more and the file would never appear. The 200000
    // bytes are more than a pipe holds by default (65536), so they pass only while cat is reading.
    ASSERT_TRUE(processes.startWithInput(
        "/bin/sh",
        {"-c", "cat > '" + out.string() + "'.part && mv '" + out.string() + "'.part '" + out.string() + "'"},
        input));
    ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), input);

    // A program that never reads does not hold the caller up.
    EXPECT_TRUE(processes.startWithInput("/bin/true", {}, std::string(1 << 20, 'y')));
}

// A zombie keeps its /proc entry until its parent has waited for it, so this turns true only after
// the child was reaped, not as soon as it dies.
bool gone(int pid)
{
    return !fs::exists(fs::path("/proc") / std::to_string(pid));
}

// Two program folders, each with its helper under the same name, started by two programs; and
// the first folder's helper left over from an earlier run of its program. Each program ends only
// its own folder's helpers, and those it started are reaped.
TEST(LinuxProcessesTest, TwoProgramFoldersEndOnlyTheirOwnHelpers)
{
    TempDir dir;
    std::string helper[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path program = dir.path() / ("folder" + std::to_string(i)) / "RUdiz" / "hdtj";
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        helper[i] = program.string();
    }
    // The optional lets the earlier run's object be destroyed at a chosen point while its child
    // sleeps on. Destroying a LinuxProcesses does not end what it started, as the count of two
    // below shows.
    std::optional<LinuxProcesses> earlierRun(std::in_place);
    const auto leftOver = earlierRun->start(helper[0], {"30"});
    earlierRun.reset();
    LinuxProcesses first;
    LinuxProcesses second;
    std::promise<ProcessExit> firstsExit;
    Processes::Options reported;
    reported.onExit = [&firstsExit](const ProcessExit& exit) { firstsExit.set_value(exit); };
    const auto firsts = first.launch(helper[0], {"30"}, std::move(reported));
    const auto seconds = second.start(helper[1], {"30"});
    ASSERT_TRUE(leftOver && firsts && seconds);
    // Two processes run from this path: the left-over and the first program's own. findStartedAs()
    // looks by path, whoever started the process, while running() and end() answer only for
    // children of the same object.
    ASSERT_TRUE(eventually([&] { return first.findStartedAs(helper[0]).size() == 2; }));
    EXPECT_EQ(second.findStartedAs(helper[1]), std::vector<int>{*seconds});
    EXPECT_TRUE(first.running(*firsts));
    EXPECT_FALSE(first.running(*seconds)) << "not one of the first program's";
    EXPECT_FALSE(first.end(*seconds));

    // What the first program started, and nothing else.
    EXPECT_EQ(first.endStarted(helper[0]), 1);
    const ProcessExit exit = firstsExit.get_future().get();
    // A child ended by a signal has no exit code of its own: code is then -1 and signal holds the
    // number.
    EXPECT_EQ(exit.code, -1);
    EXPECT_EQ(exit.signal, SIGKILL);
    EXPECT_TRUE(eventually([&] { return gone(*firsts); })) << "reaped, not left a zombie";
    EXPECT_FALSE(first.running(*firsts));
    EXPECT_EQ(first.findStartedAs(helper[0]), std::vector<int>{*leftOver});

    // The left-over of the same folder, and still not the other folder's.
    EXPECT_EQ(first.endStartedAs(helper[0]), 1);
    EXPECT_TRUE(eventually([&] { return first.findStartedAs(helper[0]).empty(); }));
    EXPECT_TRUE(second.running(*seconds));
    EXPECT_EQ(second.findStartedAs(helper[1]), std::vector<int>{*seconds});
    EXPECT_TRUE(second.end(*seconds));
    EXPECT_TRUE(eventually([&] { return gone(*seconds); }));
    // A reaped child is no longer known to its starter, so end() refuses the pid instead of
    // signalling a number the system may have given to another process.
    EXPECT_FALSE(second.end(*seconds));
}

// The exit of a child with the end of what it wrote on standard error: a helper that gives up
// says why there. A child of its own that keeps the pipe open does not hold the report back.
TEST(LinuxProcessesTest, ReportsTheExitAndTheEndOfStandardError)
{
    TempDir dir;
    const fs::path grandchild = dir.path() / "grandchild";
    struct Case {
        std::string script;
        int code;
        std::string lastLine;
    };
    // The last line is the last one with text in it, trimmed. In the first case the output ends in
    // an empty line, which is passed over. In the third, 100000 x and an empty line come before "
    // last  ", which is reported as "last" although only the tail of the output is kept.
    const Case cases[] = {
        {"echo noise >&2; printf 'xuediao-login: 没有开始词\\n\\n' >&2; exit 2", 2,
         "xuediao-login: 没有开始词"},
        {"exit 0", 0, ""},
        {"head -c 100000 /dev/zero | tr '\\0' x >&2; echo >&2; echo '  last  ' >&2; exit 3", 3, "last"},
        {"sleep 30 & echo $! > '" + grandchild.string() + "'; echo gone >&2; exit 1", 1, "gone"},
    };
    LinuxProcesses processes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::promise<ProcessExit> ended;
        Processes::Options options;
        options.keepErrorTail = true;
        options.onExit = [&ended](const ProcessExit& exit) { ended.set_value(exit); };
        const auto pid = processes.launch("/bin/sh", {"-c", c.script}, std::move(options));
        ASSERT_TRUE(pid);
        auto future = ended.get_future();
        // The limit is shorter than the 30 seconds for which the last script's sleep holds the
        // pipe, so a report that waited for the pipe to close would fail here.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const ProcessExit exit = future.get();
        EXPECT_EQ(exit.code, c.code);
        EXPECT_EQ(exit.lastErrorLine(), c.lastLine);
        EXPECT_LE(exit.errorTail.size(), LinuxProcesses::kErrorTailBytes);
        EXPECT_TRUE(eventually([&] { return gone(*pid); }));
    }
    // The sleeper is the script's child, not ours, so it is ended through the pid the script wrote
    // down.
    std::ifstream in(grandchild);
    pid_t sleeper = 0;
    if (in >> sleeper) {
        ::kill(sleeper, SIGKILL);
    }
}

TEST(LinuxPowerTest, ReportsWhetherTheRequestWasGranted)
{
    // The constructor takes the command to run, so harmless programs stand in for a real shutdown.
    // Exit code 0 means granted; another code, or a program that cannot be started, means refused.
    // The empty argument is a stop token that never fires.
    EXPECT_TRUE(LinuxPower({"true"}).shutDown({}));
    EXPECT_FALSE(LinuxPower({"false"}).shutDown({}));
    EXPECT_FALSE(LinuxPower({"/nonexistent/systemctl", "poweroff"}).shutDown({}));
}

// A request that waits for an answer no one gives (a password prompt) is given up at the limit,
// or at once when the program closes, and is withdrawn.
TEST(LinuxPowerTest, ARequestLeftUnansweredIsWithdrawnAtItsLimitOrAStop)
{
    TempDir dir;
    const fs::path pidFile = dir.path() / "pid";
    // The shell writes its own pid and renames the file into place, so a reader never meets half a
    // number. exec then turns that shell into sleep under the same pid, so the pid in the file is
    // that of the process that has to go.
    const std::vector<std::string> unanswered = {"/bin/sh", "-c",
                                                 "echo $$ > '" + pidFile.string() + ".part' && mv '" +
                                                     pidFile.string() + ".part' '" + pidFile.string() +
                                                     "' && exec sleep 600"};
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so
    // this holds only once the command was killed and reaped.
    const auto withdrawn = [&] {
        std::ifstream in(pidFile);
        pid_t pid = 0;
        // Ended before it could say who it was: withdrawn all the same.
        return !(in >> pid) || eventually([&] { return ::kill(pid, 0) != 0; });
    };

    EXPECT_FALSE(LinuxPower(unanswered, std::chrono::milliseconds(300)).shutDown({}));
    EXPECT_TRUE(withdrawn());

    // The first request's file has to go, or the wait below would find it at once and the stop
    // could come before the second command runs.
    fs::remove(pidFile);
    std::stop_source closing;
    // Starts as true, so the check at the end shows that shutDown() really answered false. It is
    // read only after join(), so it needs no lock.
    bool granted = true;
    std::jthread request([&] { granted = LinuxPower(unanswered).shutDown(closing.get_token()); });
    EXPECT_TRUE(eventually([&] { return fs::exists(pidFile); }));
    closing.request_stop();
    request.join();
    EXPECT_FALSE(granted);
    EXPECT_TRUE(withdrawn());
}

// The lock probe holding a lock in another process; killed (as a crash would end it) when done.
class LockHolder {
public:
    // popen runs the command through a shell. The single quotes keep spaces in the folder and name
    // together, so neither may contain a single quote itself. If the lock is refused, the probe
    // exits without a "held" line and pid() is 0, which the tests check before going on.
    LockHolder(const std::string& folder, const std::string& name)
    {
        const std::string command =
            std::string("'") + XD_LOCK_PROBE + "' hold '" + folder + "' '" + name + "'";
        m_pipe = popen(command.c_str(), "r");
        // It says so once it holds the lock; until then the read waits.
        if (m_pipe != nullptr && std::fscanf(m_pipe, "held %d", &m_pid) != 1)
            m_pid = 0;
    }
    ~LockHolder() { crash(); }
    int pid() const { return m_pid; }
    // The kill must come before pclose, which would otherwise wait for a probe that never ends by
    // itself. Resetting both fields lets the destructor call this again after a test already has.
    void crash()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        if (m_pipe != nullptr)
            pclose(m_pipe); // waits for it to end
        m_pid = 0;
        m_pipe = nullptr;
    }

private:
    FILE* m_pipe = nullptr;
    int m_pid = 0;
};

TEST(LinuxSingleInstanceTest, OneHolderPerFolderNamedToTheRefusedAndFreedByItsCrash)
{
    TempDir dir;
    const std::string folder = (dir.path() / "program").string();
    const std::string other = (dir.path() / "other").string();
    const std::string name = "蓝波科技雪貂M7";
    fs::create_directories(folder);
    // A second path to the same folder: the lock belongs to the folder, however its path is
    // spelled.
    fs::create_directory_symlink(folder, dir.path() / "link");

    LockHolder child(folder, name);
    ASSERT_GT(child.pid(), 0);
    LinuxSingleInstance instance;
    EXPECT_FALSE(instance.tryAcquire(folder, name));
    EXPECT_FALSE(instance.tryAcquire((dir.path() / "link").string(), name)); // the same folder
    const auto holder = instance.holder(folder, name);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, child.pid());
    // The start time is not known here, so only its length is compared: 19 characters.
    EXPECT_EQ(holder->started.size(), std::string("2027-01-03 18:10:05").size()) << holder->started;
    // The probe exits with 1 when refused and 0 when it got the lock. The name is part of the
    // lock, so another name in the same folder is free.
    EXPECT_EQ(Spawn::run(XD_LOCK_PROBE, {"try", folder, name}), 1);
    EXPECT_EQ(Spawn::run(XD_LOCK_PROBE, {"try", folder, "another name"}), 0);

    // Another folder is another program: it runs, and is created for its lock.
    EXPECT_FALSE(instance.holder(other, name));
    EXPECT_TRUE(instance.tryAcquire(other, name));
    // Asking again through the object that already holds the lock succeeds too.
    EXPECT_TRUE(instance.tryAcquire(other, name));
    EXPECT_EQ(instance.holder(other, name)->pid, getpid());
    EXPECT_EQ(Spawn::run(XD_LOCK_PROBE, {"try", other, name}), 1);

    // A holder that dies without cleaning up leaves its file, but no lock.
    child.crash();
    EXPECT_TRUE(fs::exists(fs::path(folder) / LinuxSingleInstance::fileName(name)));
    EXPECT_FALSE(instance.holder(folder, name));
    EXPECT_TRUE(instance.tryAcquire(folder, name));
    // The dead holder's pid in the file has given way to this process's.
    EXPECT_EQ(instance.holder(folder, name)->pid, getpid());
}

// The inner block ends the object while the process runs on, so the second probe shows that the
// destructor frees the lock, not the end of the process.
TEST(LinuxSingleInstanceTest, ALockIsReleasedWithItsObject)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    {
        LinuxSingleInstance first;
        ASSERT_TRUE(first.tryAcquire(folder, "x"));
        EXPECT_EQ(Spawn::run(XD_LOCK_PROBE, {"try", folder, "x"}), 1);
    }
    EXPECT_EQ(Spawn::run(XD_LOCK_PROBE, {"try", folder, "x"}), 0);
}

TEST(LinuxSingleInstanceTest, AHolderLineThatIsNotWhole)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    const fs::path file = dir.path() / LinuxSingleInstance::fileName("x");
    LinuxSingleInstance instance;
    // Each text fails differently: nothing at all, a time cut short with no line end, a pid that
    // is no number, and a negative pid. holder() then names nobody, yet the lock is still refused,
    // because it rests on the living child and not on the text.
    for (const std::string text : {"", "123 2027-01-03 18:1", "abc 2027-01-03\n", "-5 x\n"}) {
        // A new holder for each text; the one before was killed at the end of its round, which
        // freed the lock.
        LockHolder child(folder, "x");
        ASSERT_GT(child.pid(), 0);
        // Must follow the child's acquisition. The file is emptied and rewritten in place, not
        // replaced by a new one, so the child's lock on it stands.
        writeFile(file, text);
        EXPECT_FALSE(instance.holder(folder, "x")) << text;
        EXPECT_FALSE(instance.tryAcquire(folder, "x")) << text;
    }
}

TEST(LinuxSingleInstanceTest, LockFileNamesStayInsideTheFolder)
{
    // The last name is built with its length, since a plain literal would end at the zero byte.
    const std::vector<std::string> names{"a/b", "../../etc/x", "..", "", "a..b/..", std::string("x\0y", 3)};
    for (const std::string& name : names) {
        const std::string file = LinuxSingleInstance::fileName(name);
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
        EXPECT_EQ(file.find(".."), std::string::npos) << name;
        EXPECT_EQ(file.find('\0'), std::string::npos) << name;
        EXPECT_TRUE(file.ends_with(".lock")) << name;
        // ".lock" alone has 5 characters, so even the empty name and ".." must leave something in
        // front of it.
        EXPECT_GT(file.size(), 5u) << name;
    }
}

TEST(SodiumSecretBoxTest, SealsAndOpensUnderAPrivateKeyFile)
{
    TempDir dir;
    const std::string keyPath = (dir.path() / "keys" / "secret.key").string();
    SodiumSecretBox box(keyPath);
    EXPECT_FALSE(box.open("AAAA")); // no key yet, and opening makes none
    EXPECT_FALSE(fs::exists(keyPath));

    // An empty text and one with a zero byte inside must come back whole as well.
    for (const std::string& plain : {std::string("联盟密码 p@ss"), std::string(), std::string("a\0b", 3)}) {
        const auto sealed = box.seal(plain);
        ASSERT_TRUE(sealed);
        // Sealed text consists of visible ASCII only, without spaces or line breaks.
        EXPECT_TRUE(std::all_of(sealed->begin(), sealed->end(), [](char c) { return c > ' ' && c < 127; }));
        // An empty string is found in every text, at position 0. The empty case therefore looks
        // for the byte 1, which the check above has already ruled out.
        EXPECT_EQ(sealed->find(plain.empty() ? "\x01" : plain), std::string::npos);
        EXPECT_EQ(box.open(*sealed), plain);
        EXPECT_NE(box.seal(plain), sealed); // a fresh nonce each time
    }
    struct stat st {};
    ASSERT_EQ(stat(keyPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file is the bare key, with no line end or other text around it.
    EXPECT_EQ(st.st_size, 32);

    const std::string sealed = *box.seal("cookie=1");
    EXPECT_EQ(SodiumSecretBox(keyPath).open(sealed), "cookie=1"); // the key outlives the object
    // First there is no key file at that path, then seal() makes one with a different key. The
    // text must not open in either case.
    EXPECT_FALSE(SodiumSecretBox((dir.path() / "other.key").string()).open(sealed));
    ASSERT_TRUE(SodiumSecretBox((dir.path() / "other.key").string()).seal("x"));
    EXPECT_FALSE(SodiumSecretBox((dir.path() / "other.key").string()).open(sealed));
}

TEST(SodiumSecretBoxTest, RefusesDamagedText)
{
    TempDir dir;
    SodiumSecretBox box((dir.path() / "k").string());
    const std::string sealed = *box.seal("淘宝联盟的密码");
    std::string flipped = sealed;
    // An A becomes B and anything else becomes A, so the character is certain to change.
    flipped[sealed.size() / 2] = flipped[sealed.size() / 2] == 'A' ? 'B' : 'A';
    // Empty text is refused although an empty plain text can be sealed: seal() gives a text that
    // is not empty for it.
    for (const std::string& bad : {flipped, sealed.substr(0, sealed.size() - 4), sealed + "AAAA",
                                   std::string("!!"), std::string(), std::string("淘宝联盟的密码")})
        EXPECT_FALSE(box.open(bad)) << bad;
}

TEST(DesktopEntryTest, ExecSplitsByTheQuotingRulesWithoutFieldCodes)
{
    using Words = std::vector<std::string>;
    // Field codes vanish: " %U" leaves no word behind and "x%i" leaves "x", while "%%" stands for
    // one percent sign. Inside quotes, a backslash keeps the next quote or backslash. Runs of
    // spaces and tabs separate only once, but a quoted empty string counts as an argument.
    const std::pair<std::string, Words> cases[] = {
        {"/opt/qq/qq %U", {"/opt/qq/qq"}},
        {"qq --group 123 %f", {"qq", "--group", "123"}},
        {R"("/opt/my apps/qq" "a \"b\" \\c" 100%%)", {"/opt/my apps/qq", R"(a "b" \c)", "100%"}},
        {"env  A=1   prog\t-x", {"env", "A=1", "prog", "-x"}},
        {R"(prog "" x%i)", {"prog", "", "x"}},
        {"", {}},
    };
    for (const auto& [exec, words] : cases)
        EXPECT_EQ(DesktopEntry::splitExec(exec), words) << exec;

    // Only keys under [Desktop Entry] count, so Name=wrong before it and Exec=no after it are
    // ignored. The \r after the header and the spaces around "=" are dropped. The escape \s
    // becomes a space before Exec is split, so "qq\s--x %u" gives the program qq and one argument,
    // --x.
    const DesktopEntry entry =
        DesktopEntry::parse("[Other]\nName=wrong\n[Desktop Entry]\r\nName = 群1\r\n"
                            "# comment\nExec=qq\\s--x %u\nURL=tencent://x\n[Later]\nExec=no\n");
    EXPECT_EQ(entry.name, "群1");
    EXPECT_EQ(entry.program, "qq");
    EXPECT_EQ(entry.arguments, (std::vector<std::string>{"--x"}));
    EXPECT_EQ(entry.url, "tencent://x");
}

TEST(LinuxShellTest, ListsResolvesAndOpensShortcutsWithoutAShell)
{
    TempDir dir;
    // A shell would end the command at the semicolon. The file can appear under this exact name
    // only if the name travels as one argument.
    const fs::path made = dir.path() / "made by; shortcut";
    writeFile(dir.path() / "群1.desktop",
              "[Desktop Entry]\nType=Application\nName=群1\nExec=touch \"" + made.string() + "\"\n");
    writeFile(dir.path() / "readme.txt", "not a shortcut");
    // With neither Exec nor URL it is still listed as a shortcut, but it can be neither resolved
    // nor opened. The folder below is not listed, in spite of its ending.
    writeFile(dir.path() / "broken.desktop", "[Desktop Entry]\nName=broken\n");
    fs::create_directory(dir.path() / "sub.desktop");

    LinuxShell shell("touch"); // the opener creates what it is asked to open
    auto shortcuts = shell.listShortcuts(dir.path().string());
    // The test relies on no order of listing. Sorted by bytes, "broken" comes before the Chinese
    // name.
    std::sort(shortcuts.begin(), shortcuts.end());
    EXPECT_EQ(shortcuts, (std::vector<std::string>{(dir.path() / "broken.desktop").string(),
                                                   (dir.path() / "群1.desktop").string()}));
    EXPECT_TRUE(shell.listShortcuts((dir.path() / "missing").string()).empty());

    EXPECT_FALSE(shell.resolveShortcut((dir.path() / "broken.desktop").string()));
    const auto shortcut = shell.resolveShortcut((dir.path() / "群1.desktop").string());
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->name, "群1");
    // The bare "touch" comes back as a full path, whose folder differs between systems, so only
    // the end is compared.
    EXPECT_TRUE(shortcut->target.ends_with("/touch")) << shortcut->target;
    EXPECT_EQ(shortcut->arguments, (std::vector<std::string>{made.string()}));

    EXPECT_TRUE(shell.open((dir.path() / "群1.desktop").string()));
    EXPECT_TRUE(eventually([&] { return fs::exists(made); }));
    // Nothing exists at this path yet. Its creation shows that the opener received the whole path
    // as one argument, spaces and shell characters included.
    const fs::path odd = dir.path() / "a file; rm -rf x $(y)";
    EXPECT_TRUE(shell.open(odd.string()));
    EXPECT_TRUE(eventually([&] { return fs::exists(odd); }));
    EXPECT_FALSE(shell.open((dir.path() / "broken.desktop").string()));
}

} // namespace

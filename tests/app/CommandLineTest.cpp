#include "app/CommandLine.h"
#include "ChildProgram.h"
#include "app/AppVersion.h"
#include "app/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(CommandLineTest, ReadsItsOptionsAndLeavesQtItsOwn)
{
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::string root;
        bool checkInstall;
        std::string error;
        bool service = false;
        bool status = false;
    };
    const Case cases[] = {
        {{}, Action::Run, "", false, ""},
        {{"--root", "/p/x", "--check-install"}, Action::Run, "/p/x", true, ""},
        {{"--root=/p/y"}, Action::Run, "/p/y", false, ""},
        {{"--root", "/p/a", "--root", "/p/b"}, Action::Run, "/p/b", false, ""},
        {{"-platform", "offscreen", "-display", ":1", "--style", "fusion", "-style=fusion", "-reverse",
          "-qwindowgeometry", "100x100", "--root", "/p"},
         Action::Run,
         "/p",
         false,
         ""},
        {{"-h"}, Action::Help, "", false, ""},
        {{"--root", "/p", "--help", "--bogus"}, Action::Help, "", false, ""},
        {{"--version"}, Action::Version, "", false, ""},
        {{"--bogus"}, Action::Refuse, "", false, "unknown option --bogus"},
        {{"-platform=offscreen"}, Action::Refuse, "", false, "unknown option -platform=offscreen"},
        {{"--check-install=yes"}, Action::Refuse, "", false, "unknown option --check-install=yes"},
        {{"--"}, Action::Refuse, "", false, "unknown option --"},
        {{"--root"}, Action::Refuse, "", false, "option --root needs a folder"},
        {{"--root="}, Action::Refuse, "", false, "option --root needs a folder, not an empty word"},
        {{"--root", ""}, Action::Refuse, "", false, "option --root needs a folder, not an empty word"},
        {{"--root", "/p", "-platform"}, Action::Refuse, "", false, "option -platform needs a value"},
        {{"/p/x"}, Action::Refuse, "", false, "unexpected argument /p/x"},
        {{"--service", "--root", "/p"}, Action::Run, "/p", false, "", true},
        {{"--status", "--root", "/p"}, Action::Run, "/p", false, "", false, true},
        {{"--service", "--check-install"},
         Action::Refuse,
         "",
         false,
         "options --service, --status and --check-install do not go together"},
        {{"--status", "--service"},
         Action::Refuse,
         "",
         false,
         "options --service, --status and --check-install do not go together"},
        {{"--service=1"}, Action::Refuse, "", false, "unknown option --service=1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"xuediao"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandLine line = CommandLine::parse(args);
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.error, c.error) << shown;
        if (c.action == Action::Run) {
            EXPECT_EQ(line.root.value_or("").string(), c.root) << shown;
            EXPECT_EQ(line.checkInstall, c.checkInstall) << shown;
            EXPECT_EQ(line.service, c.service) << shown;
            EXPECT_EQ(line.status, c.status) << shown;
        }
    }
}

struct Ended {
    int code = -1;
    std::string out;
    std::string err;
};

// The program with a home of its own and no display: had it made its application object, Qt
// (asked for X11) would abort.
class ProgramRun {
public:
    ProgramRun() { m_env = childProgramEnvironment(base()); }

    QString base() const { return m_dir.path(); }
    QString defaultFolder() const { return base() + "/home/.local/share/xuediao"; }

    void start(QProcess& process, const QStringList& args) const
    {
        process.setProcessEnvironment(m_env);
        process.start(XD_XUEDIAO, args);
    }

    Ended run(const QStringList& args) const
    {
        QProcess process;
        start(process, args);
        Ended ended;
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return ended;
        }
        ended.code = process.exitCode();
        ended.out = process.readAllStandardOutput().toStdString();
        ended.err = process.readAllStandardError().toStdString();
        return ended;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

TEST(ProgramCommandLineTest, HelpAndVersionPrintAndEndWithoutStartingAnything)
{
    ProgramRun program;
    for (const QString help : {"--help", "-h"}) {
        const Ended ended = program.run({"--root", program.base() + "/p", help});
        EXPECT_EQ(ended.code, 0) << ended.err;
        EXPECT_EQ(ended.err, "");
        EXPECT_THAT(
            ended.out,
            StartsWith(
                "Usage: xuediao [--root DIR] [--check-install | --service | --status] [Qt options]\n"));
        for (const char* option :
             {"\n  --root DIR ", "\n  --check-install ", "\n  --service ", "\n  --status ", "\n  -h, --help ",
              "\n  --version ", "-platform NAME", "-display DISPLAY", "-style STYLE"}) {
            EXPECT_THAT(ended.out, HasSubstr(option)) << help.toStdString();
        }
    }
    const Ended version = program.run({"--version"});
    EXPECT_EQ(version.code, 0) << version.err;
    EXPECT_EQ(version.out, "xuediao " + std::string(AppVersion::kVersion) + "\n");
    EXPECT_FALSE(QFile::exists(program.base() + "/p"));
    EXPECT_FALSE(QFile::exists(program.defaultFolder()));
}

TEST(ProgramCommandLineTest, AWrongCommandLineIsRefusedBeforeAnythingStarts)
{
    ProgramRun program;
    const std::pair<QStringList, std::string> cases[] = {
        {{"--bogus"}, "xuediao: unknown option --bogus\n"},
        {{"--check-install", "--root"}, "xuediao: option --root needs a folder\n"},
        {{"--check-install", "-display"}, "xuediao: option -display needs a value\n"},
        {{"--check-install", "stray"}, "xuediao: unexpected argument stray\n"},
    };
    for (const auto& [args, reason] : cases) {
        const Ended ended = program.run(args);
        EXPECT_EQ(ended.code, 2) << reason;
        EXPECT_EQ(ended.out, "") << reason;
        EXPECT_EQ(ended.err, reason + CommandLine::usage());
    }
    EXPECT_FALSE(QFile::exists(program.defaultFolder()));
}

TEST(ProgramCommandLineTest, QtsOwnOptionsReachQt)
{
    ProgramRun program;
    // Without its -platform Qt would look for the X display there is none of.
    const Ended ended = program.run(
        {"-platform", "offscreen", "-style", "fusion", "--root", program.base() + "/p", "--check-install"});
    EXPECT_EQ(ended.code, 0) << ended.err;
    EXPECT_THAT(ended.out, HasSubstr("program folder: " + (program.base() + "/p").toStdString() + "\n"));
}

// Another process holding a program folder's lock, as a running copy does; killed when done.
class FolderHolder {
public:
    explicit FolderHolder(const QString& folder)
    {
        m_probe.start(XD_LOCK_PROBE, {"hold", folder, QString::fromUtf8(Application::kInstanceName)});
        // It says so once it holds the lock.
        while (!m_probe.canReadLine() && m_probe.waitForReadyRead(60000)) {
        }
        const QByteArray line = m_probe.readLine();
        if (line.startsWith("held "))
            m_pid = line.mid(5).trimmed().toLongLong();
    }
    ~FolderHolder()
    {
        m_probe.kill();
        m_probe.waitForFinished();
    }
    qint64 pid() const { return m_pid; }

private:
    QProcess m_probe;
    qint64 m_pid = 0;
};

TEST(SecondInstanceTest, ASecondStartOnTheSameFolderNamesTheRunningOneAndEnds)
{
    ProgramRun program;
    const QString folder = program.base() + "/first";
    QDir().mkpath(folder);
    QFile::link(folder, program.base() + "/link");
    FolderHolder running(folder);
    ASSERT_GT(running.pid(), 0);

    for (const QString& root : {folder, program.base() + "/link"}) {
        const Ended ended = program.run({"-platform", "offscreen", "--root", root});
        EXPECT_EQ(ended.code, 1);
        EXPECT_THAT(ended.err, StartsWith("xuediao: another copy already runs on the program folder " +
                                          root.toStdString() + " (pid " + std::to_string(running.pid()) +
                                          ", started 20"));
        EXPECT_FALSE(QFile::exists(folder + "/config")) << root.toStdString();
    }

    // Another folder is another program.
    const Ended other =
        program.run({"-platform", "offscreen", "--root", program.base() + "/second", "--check-install"});
    EXPECT_EQ(other.code, 0) << other.err;
    EXPECT_TRUE(QFile::exists(program.base() + "/second/config"));
}

TEST(SecondInstanceTest, TheRunningProgramHoldsItsFolder)
{
    ProgramRun program;
    const QString folder = program.base() + "/first";
    QProcess first;
    program.start(first, {"-platform", "offscreen", "--root", folder});
    ASSERT_TRUE(first.waitForStarted());
    // The tutorial page is written once the folder's lock is held.
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(folder + "/html/name.html") && first.state() == QProcess::Running &&
           timer.elapsed() < 60000) {
        first.waitForFinished(50);
    }
    ASSERT_TRUE(QFile::exists(folder + "/html/name.html"));

    const Ended second = program.run({"-platform", "offscreen", "--root", folder, "--check-install"});
    EXPECT_EQ(second.code, 1);
    EXPECT_THAT(second.err, HasSubstr("(pid " + std::to_string(first.processId()) + ", started "));
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();

    // A copy that crashed holds nothing.
    const Ended after = program.run({"-platform", "offscreen", "--root", folder, "--check-install"});
    EXPECT_EQ(after.code, 0) << after.err;
}

} // namespace

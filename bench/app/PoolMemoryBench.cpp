// Resident memory of the running program with a 100 000-row send pool against the same program
// with an empty pool, each in a process of its own, once the pool has loaded and its list shows.
//
//   pool_memory_bench [ROWS]     (default 100000)
#include "ProgramWorld.h"

#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

constexpr std::size_t kDefaultRows = 100000;
constexpr int kSettleMs = 1000;

// Returns 0 when the file cannot be read or has no such line.
std::size_t residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "VmRSS:   51200 kB". The six characters of the label are cut off;
        // stoul skips the blanks and stops at the unit, giving 51200.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoul(line.substr(6));
        }
    }
    return 0;
}

// One program: prints "<resident KiB> <pool file bytes>".
int measure(std::size_t rows)
{
    ProgramWorld world(rows);
    if (!world.prepare() || !world.startProgram()) {
        return 1;
    }
    world.openMainWindow();
    MainWindow& window = world.session().window();
    window.findChild<QAbstractButton*>("图形按钮_数据")->click();
    window.findChild<QAbstractButton*>("超级按钮_发送池")->click();
    auto* list = window.findChild<QTableView*>("超级列表框_发送池");
    // The sample deals come on top of the rows asked for: 100000 rows make 100003 in the list. The
    // list's own count is checked as well as the loaded flag, so memory is not read before the
    // model has its rows.
    const std::size_t expected = rows + ProgramWorld::kSampleDeals;
    if (!ProgramWorld::pumpUntil([&] {
            return world.loaded() && static_cast<std::size_t>(list->model()->rowCount()) == expected;
        })) {
        std::fprintf(stderr, "the pool did not load\n");
        return 1;
    }
    // The condition never holds, so this keeps the event loop running for a second and lets
    // trailing work finish. The false result is expected.
    ProgramWorld::pumpUntil([] { return false; }, kSettleMs);
    // run() reads these two numbers from the start of standard output, so nothing else may be
    // printed there before them.
    std::printf("%zu %zu\n", residentKiB(), world.poolFileSize());
    return 0;
}

std::optional<std::pair<double, double>> run(const QString& self, std::size_t rows)
{
    QProcess child;
    child.start(self, {"--measure", QString::number(rows)});
    // Fails when the child does not start, is not done within ten minutes or reports an error
    // through its exit code.
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s", child.readAllStandardError().constData());
        return std::nullopt;
    }
    double kib = 0;
    double bytes = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &kib, &bytes) != 2) {
        return std::nullopt;
    }
    return std::make_pair(kib * 1024.0, bytes);
}

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // Qt picks its platform when QApplication is built, so this has to come first. A platform
        // set by the caller is kept.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication qt(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // run() starts this same program again with these arguments; it then measures and prints
    // instead of comparing.
    if (args.size() == 3 && args[1] == "--measure") {
        return measure(args[2].toULong());
    }
    const std::size_t rows = args.size() > 1 ? args[1].toULong() : kDefaultRows;
    const auto empty = run(QCoreApplication::applicationFilePath(), 0);
    const auto full = run(QCoreApplication::applicationFilePath(), rows);
    if (!empty || !full) {
        return 1;
    }
    // Both programs hold the sample deals and show the same page, so that cost cancels out and the
    // rows remain.
    const double difference = full->first - empty->first;
    const double file = full->second;
    std::printf("resident with an empty pool:   %8.1f MiB\n", empty->first / 1048576);
    std::printf("resident with %zu rows:     %8.1f MiB\n", rows, full->first / 1048576);
    std::printf("difference:                    %8.1f MiB\n", difference / 1048576);
    std::printf("pool file:                     %8.1f MiB\n", file / 1048576);
    std::printf("difference / pool file:        %8.2f (goal at most 2)\n", difference / file);
    // A pool file of 40 MiB allows 80 MiB more resident memory; beyond that the exit code is 1.
    return difference <= 2 * file ? 0 : 1;
}

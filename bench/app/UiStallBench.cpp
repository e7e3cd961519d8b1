// How long the user interface thread goes without serving its event loop while the real program
// works on a 100 000-row send pool: a 1 ms timer on the UI thread notes the largest gap between
// its ticks by the wall clock, and splits it into the UI thread's own processor time (what the
// program spent without returning to the loop), the time it waited for a processor that other
// processes of a busy machine held (the kernel's run-queue wait), and the rest: time it slept,
// such as waiting for a lock.
//
//   ui_stall_bench [ROWS]        ROWS waiting deals behind the sample deals (default 100000)
#include "ProgramWorld.h"
#include "ThreadTimes.h"

#include "app/CoolqActions.h"
#include "app/MainWindow.h"
#include "log/ActivityLog.h"
#include "platform/sim/SimDesktop.h"
#include "pool/SendPool.h"
#include "text/TextUtil.h"
#include "world/DeliveryCheck.h"
#include "world/MonitoredGroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QItemSelection>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kDefaultRows = 100000;
constexpr int kBatch = 1000;
constexpr double kGoalMs = 50.0;
// Trailing work (repaints, queued model updates) still counts for a phase.
constexpr int kSettleMs = 300;

// Ticks on the UI thread every millisecond and keeps the largest gaps.
class StallMeter {
public:
    struct Figures {
        double largestGapMs = 0;     // wall clock
        double largestGapCpuMs = 0;  // the UI thread's processor time inside that gap
        double largestGapWaitMs = 0; // its wait for a processor inside that gap
        double largestCpuMs = 0;     // the most processor time the UI thread spent between two ticks
    };

    StallMeter()
    {
        m_timer.setObjectName("bench-meter");
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(1);
    }

    void reset()
    {
        m_figures = {};
        m_lastWall = wallMs();
        m_lastCpu = threadCpuMs();
        m_lastWait = runQueueWaitMs();
    }
    // Includes the time since the last tick, should the phase end inside a stall.
    Figures figures()
    {
        tick();
        return m_figures;
    }

private:
    void tick()
    {
        const double wall = wallMs();
        const double cpu = threadCpuMs();
        const double wait = runQueueWaitMs();
        const double gap = wall - m_lastWall;
        if (gap > m_figures.largestGapMs) {
            m_figures.largestGapMs = gap;
            m_figures.largestGapCpuMs = cpu - m_lastCpu;
            m_figures.largestGapWaitMs = wait - m_lastWait;
        }
        m_figures.largestCpuMs = std::max(m_figures.largestCpuMs, cpu - m_lastCpu);
        m_lastWall = wall;
        m_lastCpu = cpu;
        m_lastWait = wait;
    }

    QTimer m_timer;
    Figures m_figures;
    double m_lastWall = 0;
    double m_lastCpu = 0;
    double m_lastWait = 0;
};

// Times every event the UI thread handles and names the slowest one of a phase, by its
// receiver and event type: where a stall comes from.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double start = threadCpuMs();
        const QString name = receiver->objectName();
        const char* type = receiver->metaObject()->className();
        const int kind = event->type();
        const bool handled = QApplication::notify(receiver, event);
        const double spent = threadCpuMs() - start;
        if (spent > m_slowestMs) {
            m_slowestMs = spent;
            m_slowest = type;
            if (!name.isEmpty()) {
                m_slowest += ' ';
                m_slowest += name.toStdString();
            }
            m_slowest += " event ";
            m_slowest += std::to_string(kind);
        }
        --m_depth;
        return handled;
    }

    void resetSlowest()
    {
        m_slowestMs = 0;
        m_slowest.clear();
    }
    std::string slowest() const { return m_slowest; }

private:
    int m_depth = 0;
    double m_slowestMs = 0;
    std::string m_slowest;
};

TimedApplication* timedApp()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

struct Row {
    std::string phase;
    StallMeter::Figures figures;
    double phaseMs = 0;
    bool done = false;
    std::string slowestEvent;
};

// Writes every byte, then closes: the last record is complete when the connection ends.
void writeAll(std::uint16_t port, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
}

template <typename T> T* control(QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromUtf8(name));
    if (found == nullptr) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return found;
}

class StallBench {
public:
    explicit StallBench(std::size_t rows) : m_world(rows) {}

    int run()
    {
        if (!m_world.prepare() || !m_world.startProgram()) {
            return 1;
        }
        // Building the window is not part of the load: the meter starts once it stands.
        measure(
            "发送池载入",
            [this] {
                const double start = threadCpuMs();
                openMainWindow();
                m_windowCpuMs = threadCpuMs() - start;
                m_meter.reset();
            },
            [this] { return m_world.loaded() && modelRows() == pool().size(); });
        m_world.logIn();
        if (!ProgramWorld::pumpUntil([this] { return m_world.loggedIn(); })) {
            std::fprintf(stderr, "the alliance login did not arrive\n");
            return 1;
        }
        measure(
            "按钮_保存配置", [this] { control<QAbstractButton>(window(), "按钮_保存配置")->click(); },
            [this] { return m_world.session().saver().idle(); });
        deleteSelected();
        appendFromWorker();
        fillLog();
        post();
        // Last before closing: the monitored group's deals go ahead of every waiting row, so the
        // engine would post them before the sample deals.
        monitoredGroupBurst();
        m_world.dialog().setNextAnswer(MessageDialog::kOk); // 是否关闭软件？
        measure(
            "关闭", [this] { window().close(); }, [this] { return m_world.quit(); });
        return report();
    }

private:
    SendPool& pool() { return m_world.session().pool(); }
    MainWindow& window() { return m_world.session().window(); }
    QTableView& poolView() { return *control<QTableView>(window(), "超级列表框_发送池"); }
    QTableView& logView() { return *control<QTableView>(window(), "超级列表框_日记"); }
    std::size_t modelRows() { return static_cast<std::size_t>(poolView().model()->rowCount()); }

    // The pool's page is shown, so its list paints as rows come and go.
    void openMainWindow()
    {
        m_world.openMainWindow();
        control<QAbstractButton>(window(), "图形按钮_数据")->click();
        control<QAbstractButton>(window(), "超级按钮_发送池")->click();
    }

    void measure(const std::string& phase, const std::function<void()>& action,
                 const std::function<bool()>& done)
    {
        m_meter.reset();
        timedApp()->resetSlowest();
        const double start = wallMs();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            action();
            acted = true;
        });
        Row row{phase, {}, 0, ProgramWorld::pumpUntil([&] { return acted && done(); }), {}};
        row.phaseMs = wallMs() - start;
        ProgramWorld::pumpUntil([] { return false; }, kSettleMs);
        row.figures = m_meter.figures();
        row.slowestEvent = timedApp()->slowest();
        m_rows.push_back(row);
        std::printf("%s: %.1f ms\n", phase.c_str(), row.figures.largestGapMs);
        std::fflush(stdout);
    }

    // Every hundredth row selected, then the menu's 删除选中.
    void deleteSelected()
    {
        QTableView& view = poolView();
        QItemSelection selection;
        for (int i = 0; i < kBatch; ++i) {
            const int row = 5 + i * 97;
            selection.select(view.model()->index(row, 0), view.model()->index(row, 0));
        }
        view.selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const std::size_t before = pool().size();
        QAction* remove = nullptr;
        for (QAction* action : control<QMenu>(window(), "发送池菜单")->actions()) {
            if (action->text() == "删除选中") {
                remove = action;
            }
        }
        measure(
            "删除选中 1000 行", [remove] { remove->trigger(); },
            [&] { return pool().size() == before - kBatch && modelRows() == pool().size(); });
    }

    // A deal source's worker appending a batch, one row at a time.
    void appendFromWorker()
    {
        std::atomic<bool> finished{false};
        std::thread source;
        const std::size_t before = pool().size();
        measure(
            "来源追加 1000 行",
            [&] {
                source = std::thread([&] {
                    for (int i = 0; i < kBatch; ++i) {
                        pool().append("", ProgramWorld::fillerText(900000 + i), "青鸟（云数据）",
                                      std::string(PoolEntry::kLinked));
                    }
                    finished = true;
                });
            },
            [&] { return finished && modelRows() == before + kBatch; });
        source.join();
    }

    // The monitored QQ group's bridge handing over a burst of deals as fast as the socket takes
    // them; the monitoring server reads, cleans and queues them on the UI thread.
    void monitoredGroupBurst()
    {
        std::string records;
        for (int i = 0; i < kBatch; ++i) {
            const std::string id = std::to_string(610000000000 + i);
            records += TextUtil::utf8ToGbk(
                "发送时间[2024-05-01 10:00:00]\r\n来源群号[" + std::string(MonitoredGroup::kGroupId) +
                "]\r\n来源QQ号[10086]\r\n消息内容=【好物】加厚保温杯 第" + std::to_string(i) +
                "款\r\n券后 19.9 元\r\n下单：https://item.taobao.com/item.htm?id=" + id);
        }
        std::atomic<bool> finished{false};
        std::thread bridge;
        const std::size_t before = pool().size();
        const std::uint16_t port = m_world.session().coolq().server().port();
        measure(
            "监控群追加 1000 条",
            [&] {
                bridge = std::thread([&] {
                    writeAll(port, records);
                    finished = true;
                });
            },
            [&] { return finished && pool().size() == before + kBatch && modelRows() == pool().size(); });
        bridge.join();
    }

    // Workers logging faster than anyone reads: the log trims itself at 100 lines.
    void fillLog()
    {
        std::atomic<bool> finished{false};
        std::thread worker;
        ActivityLog& log = m_world.session().log();
        const std::string last = "日记第 " + std::to_string(kBatch * 10) + " 行";
        measure(
            "日记写满 10000 行",
            [&] {
                worker = std::thread([&] {
                    for (int i = 1; i <= kBatch * 10; ++i) {
                        log.add("日记第 " + std::to_string(i) + " 行");
                    }
                    finished = true;
                });
            },
            [&] {
                const auto* model = logView().model();
                return finished && model->rowCount() > 0 &&
                       model->index(0, 1).data().toString().toStdString() == log.rows().front().text;
            });
        worker.join();
    }

    // The sample deals to every group, with no pauses, then 停止发送.
    void post()
    {
        m_world.session().settings().update([](Settings& s) {
            const std::string none = "0";
            for (std::string Settings::*pause :
                 {&Settings::编辑框_群之间等待1, &Settings::编辑框_群之间等待2, &Settings::编辑框_发完后等待1,
                  &Settings::编辑框_发完后等待2}) {
                s.*pause = none;
            }
        });
        const DeliveryCheck check(m_world.plan());
        const std::size_t expected = check.judge({}).expected;
        auto* start = control<QAbstractButton>(window(), "按钮_开始发送");
        // Counted cheaply while the phase runs, so the bench's own work stays out of the figures;
        // judged once it is over.
        measure(
            "引擎发送", [start] { start->click(); },
            [&] {
                const std::vector<SimMessage> delivered = m_world.delivered();
                return static_cast<std::size_t>(
                           std::count_if(delivered.begin(), delivered.end(), [](const SimMessage& message) {
                               return !message.text.empty();
                           })) >= expected;
            });
        const auto verdict = check.judge(m_world.delivered());
        if (!verdict.complete()) {
            std::fprintf(stderr, "the deals did not arrive as they should: %s\n",
                         verdict.fault.value_or("some are missing").c_str());
            std::exit(1);
        }
        start->click();
        ProgramWorld::pumpUntil(
            [this] { return m_world.session().engine().state() == SendEngine::RunState::Idle; });
    }

    int report()
    {
        std::printf("\n%zu rows in the pool file (%zu bytes); building the main window took %.1f ms of "
                    "UI processor time\n",
                    pool().size(), m_world.poolFileSize(), m_windowCpuMs);
        std::printf("largest gap between ticks, ms: wall = UI processor + run-queue wait + asleep\n");
        std::printf("%-20s %8s %8s %8s %8s %12s %10s\n", "phase", "wall", "UI CPU", "queued", "asleep",
                    "max UI CPU", "phase ms");
        bool met = true;
        for (const Row& row : m_rows) {
            const StallMeter::Figures& f = row.figures;
            std::printf("%-20s %8.1f %8.1f %8.1f %8.1f %12.1f %10.0f%s\n", row.phase.c_str(), f.largestGapMs,
                        f.largestGapCpuMs, f.largestGapWaitMs,
                        std::max(0.0, f.largestGapMs - f.largestGapCpuMs - f.largestGapWaitMs),
                        f.largestCpuMs, row.phaseMs, row.done ? "" : "  (did not finish)");
            met = met && row.done;
        }
        std::printf("the slowest event of each phase:\n");
        for (const Row& row : m_rows) {
            std::printf("  %s: %s\n", row.phase.c_str(), row.slowestEvent.c_str());
        }
        std::printf("goal: under %.0f ms each\n", kGoalMs);
        return met ? 0 : 1;
    }

    ProgramWorld m_world;
    StallMeter m_meter;
    std::vector<Row> m_rows;
    double m_windowCpuMs = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    TimedApplication qt(argc, argv);
    const std::size_t rows = argc > 1 ? std::stoul(argv[1]) : kDefaultRows;
    StallBench bench(rows);
    return bench.run();
}

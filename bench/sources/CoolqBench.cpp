// Monitored-group records per second from the socket into the send pool, with the UI live: the
// pool's list and the activity log shown (offscreen) and following every change, the status
// line's labels written. A writer thread plays the bridge: it proves the program folder's key and
// writes the records as fast as the socket takes them; the UI thread reads, cuts, cleans and
// queues them.
#include "app/LogModel.h"
#include "app/PoolModel.h"
#include "log/ActivityLog.h"
#include "platform/qt/QtRuntime.h"
#include "platform/qt/QtTcpServer.h"
#include "settings/FileUtil.h"
#include "settings/SettingsStore.h"
#include "sources/CoolqBridgeServer.h"
#include "sources/CoolqLink.h"
#include "text/Crypto.h"
#include "text/TextUtil.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

constexpr std::size_t kRecords = 20000;

class NoSecrets : public SecretBox {
public:
    std::optional<std::string> seal(std::string_view plain) override { return std::string(plain); }
    std::optional<std::string> open(std::string_view sealed) override { return std::string(sealed); }
};

class KeepOldData : public MessageDialog {
public:
    int ask(const std::string&, bool, const std::string&) override { return kCancel; }
};

std::string record(std::size_t i)
{
    return CoolqStream::encode(
        CoolqStream::Type::Record, i + 1,
        TextUtil::utf8ToGbk(
            "发送时间[2024-05-01 10:00:00]\r\n来源群号[700100200]\r\n来源QQ号[10086]\r\n消息内容="
            "{imghttps://gchat.qpic.cn/gchatpic_new/0/0-0-" +
            std::to_string(i) +
            "/0img}[CQ:face,id=176]【今日爆款】加厚保温杯 316 不锈钢 大容量&amp;#91;包邮&amp;#93;\r\n原价 59 "
            "元，"
            "券后 19.9 元\r\n领券：https://uland.taobao.com/coupon/edetail?e=abc" +
            std::to_string(i) +
            "\r\n下单：https://item.taobao.com/item.htm?id=" + std::to_string(600000000000 + i)));
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The frames the server sends, one at a time.
struct FrameReader {
    int fd;
    CoolqStream stream;
    std::vector<CoolqStream::Frame> frames;
    std::size_t next = 0;

    // nullopt when the connection ends first.
    std::optional<CoolqStream::Frame> take()
    {
        char buffer[4096];
        while (next == frames.size()) {
            frames.clear();
            next = 0;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return std::nullopt;
            }
            stream.feed(std::string_view(buffer, static_cast<std::size_t>(n)), frames);
        }
        return frames[next++];
    }
};

// Proves the key, writes every record, and leaves once the server has acknowledged the last.
void writeAll(std::uint16_t port, const std::filesystem::path& configDir, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FrameReader reader{fd, {}, {}, 0};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::optional<CoolqStream::Frame> hello = reader.take();
        const std::string key = CoolqLink::readKey(configDir).value_or("");
        const std::string session = Crypto::randomHex(16); // each run counts its records from 1
        const std::string nonce = Crypto::randomHex(CoolqLink::kNonceBytes);
        if (hello &&
            sendAll(fd,
                    CoolqStream::encode(CoolqStream::Type::Auth, 0,
                                        CoolqLink::authPayload({session, nonce,
                                                                CoolqLink::bridgeProof(key, hello->payload,
                                                                                       nonce, session)}))) &&
            reader.take() && sendAll(fd, bytes)) {
            while (const std::optional<CoolqStream::Frame> ack = reader.take()) {
                if (ack->number == kRecords) {
                    break;
                }
            }
        }
    }
    ::close(fd);
}

struct Program {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("xd-coolq-bench-" + std::to_string(::getpid()));
    QtRuntime runtime;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{runtime.clock(), statusLine, sent};
    KeepOldData dialog;
    CoordinationFlags flags;
    std::mutex fileMutex;
    PoolFile file{root / "config" / "fsc.qz", fileMutex};
    PoolMemory memory{root / "cache" / "cf"};
    SendPool pool{{file, memory, log, statusLine, dialog, flags, root / "cache"}};
    NoSecrets secrets;
    std::unique_ptr<Timer> timers[3] = {runtime.createTimer(), runtime.createTimer(), runtime.createTimer()};
    SettingsStore settings{root / "config", secrets, log, SettingsTimers{*timers[0], *timers[1], *timers[2]}};
    QtTcpServer tcp;
    CoolqBridgeServer server{{tcp, [this] { return runtime.createTimer(); }, settings, pool, log, statusLine,
                              dialog, root / "config"}};
    PoolModel poolModel{pool};
    LogModel logModel{log};
    QTableView poolView;
    QTableView logView;

    Program()
    {
        FileUtil::writeFileAtomic(root / "config" / "qun.qz", "700100200\r\n");
        settings.update([](Settings& s) {
            s.选择框_优先发送命令 = true;
            s.编辑框_删除指定关键词后面的数据 = "【广告】\r\n点击链接";
            s.编辑框_删除指定关键词 = "【今日爆款】";
        });
        server.start(0);
        poolView.setModel(&poolModel);
        logView.setModel(&logModel);
        poolView.show();
        logView.show();
    }
    ~Program() { std::filesystem::remove_all(root); }
};

void BM_RecordsIntoThePool(benchmark::State& state)
{
    Program program;
    std::string bytes;
    for (std::size_t i = 0; i < kRecords; ++i) {
        bytes += record(i);
    }
    double cpu = 0;
    for (auto _ : state) {
        program.pool.deleteSelected([&] {
            std::vector<EntryId> all;
            for (const PoolEntry& e : program.pool.rows()) {
                all.push_back(e.id);
            }
            return all;
        }());
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        std::atomic<bool> finished = false;
        std::thread writer([&] {
            writeAll(program.server.port(), program.root / "config", bytes);
            finished = true;
        });
        while (program.pool.size() < kRecords || program.poolModel.rowCount() < static_cast<int>(kRecords)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const auto end = std::chrono::steady_clock::now();
        cpu += threadCpuSeconds() - cpuStart;
        // The writer leaves once the last acknowledgement is out, which needs the event loop.
        while (!finished) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        writer.join();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // Wall time counts what a busy machine takes from the UI thread; its own processor time does not.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
    state.counters["ui_thread_records_per_cpu_second"] =
        static_cast<double>(state.iterations() * kRecords) / (cpu > 0 ? cpu : 1);
}
BENCHMARK(BM_RecordsIntoThePool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

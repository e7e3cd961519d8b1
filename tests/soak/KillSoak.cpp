// kill -9 in the middle of saving. A child process runs the program's own save path again and
// again: the settings with their option and list files and the send pool through SessionSaver,
// the pool once more on its own as the engine saves it after every entry, and the pool's memory
// files. Every save carries a generation number. The child is killed at a random moment; then
// every file is loaded through the program's own loaders and must hold one whole save, the one
// it held before or a newer one; then the program's start-up runs, and no temporary file may be
// left anywhere in the program folder.
//
//   kill_soak [--runs N] [--seed S] [--max-delay MS] [--keep DIR]
//
// The count of torn files is printed last; the exit code is 0 when it is 0 and nothing was left.
#include "app/ProgramFolder.h"
#include "app/SessionSaver.h"
#include "channels/GroupLists.h"
#include "platform/linux/SodiumSecretBox.h"
#include "pool/PoolMemory.h"
#include "pool/SendPool.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/ListFile.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using namespace SettingsSchema;

namespace {

constexpr std::size_t kPoolRows = 1500;
constexpr std::size_t kListRows = 30;
constexpr std::uint64_t kGenerationsPerRun = 1000000;

// ---------------------------------------------------------------- what a save holds

std::string filler()
{
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += "雪貂发单软件保存测试，kill -9 之后每个文件都要完整。";
    }
    return text;
}

// A text that is whole only when it ends as it starts: with the generation.
std::string mark(std::uint64_t generation, std::string_view what)
{
    const std::string g = std::to_string(generation);
    return "始" + g + "|" + std::string(what) + "|" + filler() + "|" + g + "终";
}

std::optional<std::uint64_t> markedGeneration(const std::string& text, std::string_view what)
{
    const std::string start = "始";
    if (text.rfind(start, 0) != 0) {
        return std::nullopt;
    }
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) {
        return std::nullopt;
    }
    const std::string number = text.substr(start.size(), bar - start.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::uint64_t generation = std::stoull(number);
    return text == mark(generation, what) ? std::optional(generation) : std::nullopt;
}

std::string iniValue(std::uint64_t generation)
{
    return "代" + std::to_string(generation);
}

std::string itemId(std::uint64_t generation)
{
    char id[32];
    std::snprintf(id, sizeof id, "%012llu", static_cast<unsigned long long>(generation));
    return id;
}

std::string poolText(std::uint64_t generation, std::size_t row)
{
    return std::to_string(generation) + "|" + std::to_string(row) + "|" + std::to_string(kPoolRows) + "|" +
           filler();
}

// The INI options a save marks: every text written to config.qz but the sealed ones, and every flag.
template <typename Member> std::vector<Member> markedMembers(bool withSecrets)
{
    std::vector<Member> out;
    for (const IniKey& key : iniKeys()) {
        const auto* member = std::get_if<Member>(&key.member);
        if (member != nullptr && key.written && (withSecrets || key.form != Form::Secret) &&
            std::find(out.begin(), out.end(), *member) == out.end()) {
            out.push_back(*member);
        }
    }
    return out;
}

std::vector<TextMember> markedTexts()
{
    return markedMembers<TextMember>(false);
}

std::vector<FlagMember> markedFlags()
{
    return markedMembers<FlagMember>(true);
}

// The list files the settings record holds itself (the group lists come from GroupLists).
constexpr ListMember kPlans = &Settings::超级列表框_定时;

// ---------------------------------------------------------------- stand-ins without effect

class FixedClock : public Clock {
public:
    std::int64_t nowMillis() const override { return 0; }
    LocalDateTime localNow() const override { return {}; }
};

class IdleTimer : public Timer {
public:
    void setPeriod(int ms) override { m_period = ms; }
    int period() const override { return m_period; }
    void onTick(std::function<void()>) override {}

private:
    int m_period = 0;
};

// Keeps the saved deals at a load.
class KeepDialog : public MessageDialog {
public:
    int ask(const std::string&, bool withCancel, const std::string&) override
    {
        return withCancel ? kCancel : kOk;
    }
};

// The program's stores over one folder.
struct Program {
    explicit Program(const fs::path& root)
        : paths(root), secrets((root / "soak.key").string()),
          settings(paths.config(), secrets, log, SettingsTimers{timers[0], timers[1], timers[2]}),
          poolFile(paths.pool(), poolMutex), memory(paths.cacheMemory()),
          pool(SendPool::Deps{poolFile, memory, log, statusLine, dialog, flags, paths.cache()})
    {
    }

    AppPaths paths;
    FixedClock clock;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{clock, statusLine, sent};
    IdleTimer timers[3];
    SodiumSecretBox secrets;
    SettingsStore settings;
    GroupLists groups;
    KeepDialog dialog;
    CoordinationFlags flags;
    std::mutex poolMutex;
    PoolFile poolFile;
    PoolMemory memory;
    SendPool pool;
};

// ---------------------------------------------------------------- the child: saving for ever

void markEverything(Program& p, std::uint64_t g)
{
    const auto texts = markedTexts();
    const auto flags = markedFlags();
    p.settings.update([&](Settings& s) {
        for (const TextMember member : texts) {
            s.*member = iniValue(g);
        }
        for (const FlagMember member : flags) {
            s.*member = g % 2 == 0;
        }
        for (const OptionFile& file : optionFiles()) {
            s.*file.member = mark(g, file.file);
        }
        s.选择列表框_云端分类.fill(g % 2 == 0);
        std::vector<ListFile::Row> plans;
        for (std::size_t i = 0; i < kListRows; ++i) {
            plans.push_back({std::to_string(i + 1), iniValue(g), "发送消息", mark(g, "ds")});
        }
        s.*kPlans = plans;
    });
    for (GroupList* list : {&p.groups.qq(), &p.groups.weChat(), &p.groups.mobileTaobao()}) {
        list->clear();
        for (std::size_t i = 0; i < kListRows; ++i) {
            list->append(iniValue(g) + "-" + std::to_string(i), std::to_string(g));
        }
    }
    std::vector<EntryId> all;
    for (const PoolEntry& entry : p.pool.rows()) {
        all.push_back(entry.id);
    }
    p.pool.deleteSelected(all);
    for (std::size_t i = 0; i < kPoolRows; ++i) {
        p.pool.append("https://img.example/" + std::to_string(i) + ".jpg", poolText(g, i), "青鸟（云数据）",
                      std::string(PoolEntry::kLinked));
    }
}

[[noreturn]] void child(const fs::path& root, std::uint64_t first)
{
    Program p(root);
    SessionSaver saver(p.settings, p.groups, p.pool, p.log);
    saver.loadsEnded();
    for (std::uint64_t g = first;; ++g) {
        markEverything(p, g);
        // The saver's worker and this thread (as the engine) write the pool at the same time.
        saver.saveInBackground();
        p.pool.save();
        p.pool.recordPosted(itemId(g), g);
        p.memory.appendRecord(PoolMemory::File::CloudTaken, itemId(g));
        saver.save();
    }
}

// ---------------------------------------------------------------- the parent: checking

struct Verdict {
    std::vector<std::string> torn;
};

class Checker {
public:
    explicit Checker(const fs::path& root) : m_root(root) {}

    // Every file once the child is dead, before the next start.
    Verdict check()
    {
        Verdict verdict;
        checkMemory(verdict);
        Program p(m_root);
        // Seen before the load, which writes some templates back when they are missing.
        std::map<std::string_view, bool> existed;
        for (const OptionFile& file : optionFiles()) {
            existed[file.file] = fs::exists(p.paths.config() / file.file);
        }
        p.settings.load();
        const auto s = p.settings.snapshot();
        checkIni(*s, verdict);
        for (const OptionFile& file : optionFiles()) {
            const std::string& text = s.get()->*file.member;
            std::optional<std::uint64_t> generation = markedGeneration(text, file.file);
            // What a load wrote back before the child first wrote the file is whole too.
            if (!generation && file.rule == FileRule::IfNotEmptyWriteBack &&
                (text.empty() || text == file.defaultValue) && seen(std::string(file.file)) == 0) {
                generation = 0;
            }
            follow(verdict, std::string(file.file), existed[file.file], generation);
        }
        checkCategories(verdict);
        for (const ListFileSpec& list : lists()) {
            checkList(verdict, list, s.get()->*list.member);
        }
        checkPool(p, verdict);
        return verdict;
    }

private:
    // The save a file held when it was last seen; 0 for none or one not marked.
    std::uint64_t seen(const std::string& name) const
    {
        const auto found = m_seen.find(name);
        return found == m_seen.end() ? 0 : found->second;
    }

    // A file that was whole before must be whole now, and hold the same save or a newer one.
    void follow(Verdict& verdict, const std::string& name, bool exists,
                std::optional<std::uint64_t> generation)
    {
        const auto before = m_seen.find(name);
        if (!exists) {
            if (before != m_seen.end()) {
                verdict.torn.push_back(name + " is gone");
            }
            return;
        }
        if (!generation) {
            verdict.torn.push_back(name + " is torn");
            return;
        }
        if (before != m_seen.end() && *generation < before->second) {
            verdict.torn.push_back(name + " went back from save " + std::to_string(before->second) + " to " +
                                   std::to_string(*generation));
            return;
        }
        m_seen[name] = *generation;
    }

    void checkIni(const Settings& s, Verdict& verdict)
    {
        std::optional<std::uint64_t> generation;
        bool whole = true;
        for (const TextMember member : markedTexts()) {
            const std::string& value = s.*member;
            const std::string prefix = "代";
            if (value.rfind(prefix, 0) != 0 || value.size() == prefix.size() ||
                value.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
                whole = false;
                break;
            }
            const std::uint64_t g = std::stoull(value.substr(prefix.size()));
            whole = whole && (!generation || *generation == g);
            generation = g;
        }
        for (const FlagMember member : markedFlags()) {
            whole = whole && generation && s.*member == (*generation % 2 == 0);
        }
        follow(verdict, "config.qz", fs::exists(m_root / "config" / kIniFile),
               whole ? generation : std::nullopt);
    }

    // ydfl.qz: one flag a line, all alike.
    void checkCategories(Verdict& verdict)
    {
        const fs::path path = m_root / "config" / kCloudCategoryFile;
        const std::string text = TextUtil::gbkToUtf8(FileUtil::readFile(path).value_or(""));
        std::optional<std::uint64_t> parity;
        for (const std::string_view flag : {kFlagOn, kFlagOff}) {
            std::string expected;
            for (std::size_t i = 0; i < Settings::kCloudCategoryCount; ++i) {
                expected += std::string(flag) + "\r\n";
            }
            if (text == expected) {
                parity = flag == kFlagOn ? 0 : 1;
            }
        }
        // The flags tell a save only by its parity: the generation stays the one seen before.
        std::optional<std::uint64_t> generation;
        if (parity) {
            const auto before = m_seen.find("ydfl.qz");
            generation = before == m_seen.end() ? 0 : before->second;
        }
        follow(verdict, "ydfl.qz", fs::exists(path), generation);
    }

    void checkList(Verdict& verdict, const ListFileSpec& list, const std::vector<ListFile::Row>& rows)
    {
        const fs::path path = m_root / "config" / list.file;
        const std::string bytes = FileUtil::readFile(path).value_or("");
        std::optional<std::uint64_t> generation;
        bool whole = rows.size() == kListRows && !ListFile::decodeTable(bytes, list.columns).damaged();
        for (std::size_t i = 0; whole && i < rows.size(); ++i) {
            const std::string& name = rows[i].at(1);
            const std::size_t dash = list.member == kPlans ? name.size() : name.rfind('-');
            const std::string prefix = "代";
            if (name.rfind(prefix, 0) != 0 || dash == std::string::npos) {
                whole = false;
                break;
            }
            const std::string number = name.substr(prefix.size(), dash - prefix.size());
            if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
                whole = false;
                break;
            }
            const std::uint64_t g = std::stoull(number);
            whole = (!generation || *generation == g) &&
                    (list.member == kPlans ? rows[i].at(3) == mark(g, "ds")
                                           : name.substr(dash + 1) == std::to_string(i));
            generation = g;
        }
        follow(verdict, std::string(list.file), fs::exists(path), whole ? generation : std::nullopt);
    }

    void checkPool(Program& p, Verdict& verdict)
    {
        const std::string bytes = FileUtil::readFile(p.paths.pool()).value_or("");
        p.pool.load();
        const std::vector<PoolEntry> rows = p.pool.rows();
        std::optional<std::uint64_t> generation;
        bool whole = rows.size() == kPoolRows && !ListFile::decodeTable(bytes, PoolEntry::kColumns).damaged();
        for (std::size_t i = 0; whole && i < rows.size(); ++i) {
            const std::size_t bar = rows[i].text.find('|');
            const std::string number = rows[i].text.substr(0, bar);
            if (bar == std::string::npos || number.empty() ||
                number.find_first_not_of("0123456789") != std::string::npos) {
                whole = false;
                break;
            }
            const std::uint64_t g = std::stoull(number);
            whole = (!generation || *generation == g) && rows[i].text == poolText(g, i);
            generation = g;
        }
        follow(verdict, "fsc.qz", fs::exists(p.paths.pool()), whole ? generation : std::nullopt);
    }

    // The memory files of this run: records in the order posted, each whole. The start-up empties
    // them, so they are not followed from run to run.
    void checkMemory(Verdict& verdict)
    {
        const fs::path folder = m_root / "cache" / "cf";
        const auto records = [&](PoolMemory::File file, bool crLfFirst, const auto& wholeRecord) {
            const fs::path path = folder / PoolMemory::fileName(file);
            if (!fs::exists(path)) {
                return;
            }
            std::string text = FileUtil::readFile(path).value_or("");
            if (!text.empty() && (crLfFirst ? !text.starts_with("\r\n") : !text.ends_with("\r\n"))) {
                verdict.torn.push_back(path.filename().string() + " is torn");
                return;
            }
            text = crLfFirst ? text.substr(2) : text.substr(0, text.size() - 2);
            std::uint64_t last = 0;
            for (std::size_t start = 0; !text.empty() && start <= text.size();) {
                const std::size_t end = std::min(text.find("\r\n", start), text.size());
                const std::optional<std::uint64_t> g = wholeRecord(text.substr(start, end - start));
                if (!g || *g <= last) {
                    verdict.torn.push_back(path.filename().string() + " is torn");
                    return;
                }
                last = *g;
                start = end + 2;
            }
        };
        const auto id = [](const std::string& record) -> std::optional<std::uint64_t> {
            if (record.size() != 12 || record.find_first_not_of("0123456789") != std::string::npos) {
                return std::nullopt;
            }
            return std::stoull(record);
        };
        records(PoolMemory::File::SentItems, true, id);
        records(PoolMemory::File::CloudTaken, false, id);
        records(PoolMemory::File::PostingPositions, true, [&](const std::string& record) {
            const std::size_t dash = record.find('-');
            const auto g = dash == std::string::npos ? std::nullopt : id(record.substr(dash + 1));
            return g && record.substr(0, dash) == std::to_string(*g) ? g : std::nullopt;
        });
    }

    fs::path m_root;
    std::map<std::string, std::uint64_t> m_seen;
};

std::size_t temporaryFiles(const fs::path& root)
{
    std::size_t count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        count += FileUtil::isTemporaryName(it->path().filename().string()) ? 1 : 0;
    }
    return count;
}

pid_t spawn(const std::string& self, const fs::path& root, std::uint64_t first)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string from = std::to_string(first);
        const std::string folder = root.string();
        ::execl(self.c_str(), self.c_str(), "--child", folder.c_str(), from.c_str(),
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    return pid;
}

struct Options {
    int runs = 1000;
    unsigned seed = std::random_device{}();
    int maxDelayMs = 300;
    std::optional<fs::path> keep;
};

int parent(const Options& options)
{
    const fs::path root =
        options.keep.value_or(fs::temp_directory_path() / ("xd-kill-soak-" + std::to_string(::getpid())));
    fs::remove_all(root);
    AppPaths(root).createLayout();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int> delay(0, options.maxDelayMs);
    Checker checker(root);
    std::size_t torn = 0;
    std::size_t cutWrites = 0;
    std::size_t leftovers = 0;
    std::printf("kill_soak: %d runs, seed %u, folder %s\n", options.runs, options.seed, root.c_str());
    for (int run = 1; run <= options.runs; ++run) {
        const pid_t pid = spawn(self, root, static_cast<std::uint64_t>(run) * kGenerationsPerRun);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "kill_soak: the child ended by itself (status %d)\n", status);
            return 2;
        }
        cutWrites += temporaryFiles(root) > 0 ? 1 : 0;
        const Verdict verdict = checker.check();
        for (const std::string& problem : verdict.torn) {
            std::printf("run %d: %s\n", run, problem.c_str());
        }
        torn += verdict.torn.size();
        ProgramFolder(AppPaths(root)).prepare({});
        const std::size_t left = temporaryFiles(root);
        if (left > 0) {
            std::printf("run %d: %zu temporary files left after the start-up\n", run, left);
        }
        leftovers += left;
        if (run % 100 == 0) {
            std::printf("%d runs done\n", run);
            std::fflush(stdout);
        }
    }
    if (!options.keep) {
        fs::remove_all(root);
    }
    std::printf("runs: %d; killed while a temporary file was open: %zu; temporary files left after the "
                "next start: %zu\n",
                options.runs, cutWrites, leftovers);
    std::printf("torn files: %zu\n", torn);
    return torn == 0 && leftovers == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--child") {
        child(args[1], std::stoull(args[2]));
    }
    Options options;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs") {
            options.runs = std::stoi(args[i + 1]);
        } else if (args[i] == "--seed") {
            options.seed = static_cast<unsigned>(std::stoul(args[i + 1]));
        } else if (args[i] == "--max-delay") {
            options.maxDelayMs = std::stoi(args[i + 1]);
        } else if (args[i] == "--keep") {
            options.keep = fs::absolute(args[i + 1]);
        } else {
            std::fprintf(stderr, "usage: kill_soak [--runs N] [--seed S] [--max-delay MS] [--keep DIR]\n");
            return 64;
        }
    }
    return parent(options);
}

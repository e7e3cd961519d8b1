#include "tools/QqDiary.h"

#include "log/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "platform/Runtime.h"
#include "platform/Shell.h"
#include "pool/PoolEntry.h"
#include "pool/SendPool.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"
#include "tools/DiaryConverter.h"
#include "tools/DiaryDocument.h"
#include "tools/DiarySeenList.h"

#include <algorithm>
#include <vector>

// One generator run: the diary being collected and what the user has been shown.
struct QqDiary::Run {
    int number = 1;
    int products = 0;
    std::string body;
    std::vector<std::string> itemIds; // of the diary being collected
    std::string stem;
};

QqDiary::QqDiary(Deps deps, View view) : m_deps(deps), m_view(std::move(view)) {}

// Clearing the flag first turns calls still queued on the UI thread into no-ops. m_worker is the
// last member, so it is destroyed before the members its task uses.
QqDiary::~QqDiary()
{
    *m_alive = false;
    m_worker.requestStop();
}

void QqDiary::post(std::function<void()> fn)
{
    // The lambda shares ownership of the flag, so it can test it after this object is destroyed.
    // fn may use this only because the test comes first.
    m_deps.runtime.uiThread().post([alive = m_alive, fn = std::move(fn)] {
        if (*alive) {
            fn();
        }
    });
}

std::optional<std::string> QqDiary::startProblem(const Settings& s)
{
    if (s.编辑框_联盟账号.empty() || s.编辑框_联盟密码.empty()) {
        return "请登录联盟！";
    }
    if (s.编辑框_ccess_token.empty()) {
        return "请进行API授权【联盟-API授权登录】";
    }
    // A PID text containing 选择 counts as unset, just like an empty one.
    if (s.组合框_pid日记.empty() || s.组合框_pid日记.find("选择") != std::string::npos) {
        return "请设置日记PID！";
    }
    return std::nullopt;
}

std::filesystem::path QqDiary::diaryFile(std::string_view stem, int number) const
{
    return m_deps.paths.qzone() /
           AppPaths::safeFileName(std::string(stem) + "_" + std::to_string(number) + ".txt");
}

void QqDiary::buttonClicked(const Options& options)
{
    if (m_running) {
        m_running = false;
        m_view.running(false);
        m_worker.requestStop();
        return;
    }
    if (const std::optional<std::string> problem = startProblem(*m_deps.settings.snapshot())) {
        m_deps.dialog.ask(*problem);
        return;
    }
    m_running = true;
    const int generation = ++m_generation;
    m_view.running(true);
    if (m_view.clearProgress) {
        m_view.clearProgress();
    }
    m_worker.restart([this, options, generation](std::stop_token stop) {
        run(stop, options);
        post([this, generation] {
            if (generation == m_generation && m_running) {
                m_running = false;
                m_view.running(false);
            }
        });
    });
}

void QqDiary::openFolder()
{
    m_deps.shell.open(m_deps.paths.qzone().string());
}

void QqDiary::run(std::stop_token stop, const Options& options)
{
    const std::unique_ptr<Waiter> waiter = m_deps.runtime.createWaiter(stop);
    DiarySeenList seen(m_deps.paths.cacheMemory() / kSeenListName);
    Run run;
    run.stem = options.stem;
    const auto inDiary = [&](std::string_view id) {
        return seen.contains(id) ||
               std::find(run.itemIds.begin(), run.itemIds.end(), id) != run.itemIds.end();
    };
    DiaryConverter converter({m_deps.services, m_deps.paths, m_deps.settings, m_deps.api, m_deps.alliance,
                              m_deps.composer, m_deps.log, m_deps.runtime.random(), *waiter, inDiary});
    const int perDiary = Settings::toNumber(options.perDiary);
    const Clock& clock = m_deps.runtime.clock();
    for (const PoolEntry& row : m_deps.pool.rows()) {
        if (stop.stop_requested()) {
            return;
        }
        if (row.kind != PoolEntry::kLinked) {
            continue;
        }
        const std::optional<DiaryProduct> product = converter.convert(row.text);
        if (stop.stop_requested()) {
            return;
        }
        if (!product) {
            continue;
        }
        ++run.products;
        run.itemIds.push_back(product->itemId);
        run.body += DiaryDocument::block(*product) + "\r\n";
        showProgress(ActivityLog::formatTime(clock.localNow()) + " 当前生成第 " + std::to_string(run.number) +
                     " 篇日记，已成功处理：" + std::to_string(run.products) + " 个商品！\r\n");
        if (run.products >= perDiary) {
            writeDiary(run, seen);
        }
    }
    if (!run.body.empty()) {
        writeDiary(run, seen);
    }
    if (!stop.stop_requested()) {
        m_deps.dialog.ask("生成日记完成！");
    }
}

void QqDiary::showProgress(std::string more)
{
    post([this, more = std::move(more)] { m_view.progress(more); });
}

void QqDiary::writeDiary(Run& run, DiarySeenList& seen)
{
    const std::filesystem::path file = diaryFile(run.stem, run.number);
    if (FileUtil::writeFileAtomic(file, TextUtil::utf8ToGbk(DiaryDocument::header() + run.body))) {
        seen.add(run.itemIds);
        showProgress(ActivityLog::formatTime(m_deps.runtime.clock().localNow()) + " 第 " +
                     std::to_string(run.number) + " 篇日记，生成完成！\r\n保存地址：" + file.string() +
                     "\r\n\r\n");
    } else {
        m_deps.log.add("QQ日记-日记文件保存失败：" + file.string());
    }
    ++run.number;
    run.products = 0;
    run.body.clear();
    run.itemIds.clear();
}

#include "sources/DealSourceClient.h"

#include "pool/PoolEntry.h"
#include "web/RequestObject.h"

#include <algorithm>
#include <utility>

namespace {

std::size_t index(DealSourceClient::Run run)
{
    return static_cast<std::size_t>(run);
}

DealQuery cloudQuery(const Settings& s)
{
    return {s.编辑框_云端佣金, s.编辑框_云端价格前, s.编辑框_云端价格后};
}

} // namespace

DealSourceClient::DealSourceClient(Deps deps) : m_deps(deps)
{
    // A run re-arms its timer at its end when its option is on; the user may clear the option
    // just after that look, and the timer applies the new period later still. So a tick starts
    // a run only while the option is on: a timer that is armed with the option off only stops.
    m_deps.cloudTimer.onTick([this] {
        if (m_deps.settings.snapshot()->选择框_开始自动更新云端) {
            startCloudUpdate();
        } else {
            m_deps.cloudTimer.setPeriod(0);
        }
    });
    m_deps.selfSelectedTimer.onTick([this] {
        if (m_deps.settings.snapshot()->选择框_开始同步自选) {
            startSelfSelectedSync();
        } else {
            m_deps.selfSelectedTimer.setPeriod(0);
        }
    });
}

DealSourceClient::~DealSourceClient()
{
    m_deps.cloudTimer.onTick({});
    m_deps.selfSelectedTimer.onTick({});
    stop();
}

bool DealSourceClient::startCloudUpdate()
{
    return start(Run::Cloud, [this](std::stop_token stop) { cloudRun(stop); });
}

bool DealSourceClient::startSelfSelectedSync()
{
    return start(Run::SelfSelected, [this](std::stop_token stop) { selfSelectedRun(stop); });
}

bool DealSourceClient::startSearch(Search search)
{
    return start(Run::Search,
                 [this, search = std::move(search)](std::stop_token stop) { searchRun(search, stop); });
}

bool DealSourceClient::start(Run run, std::function<void(std::stop_token)> body)
{
    // Stopped at once on the starting thread: a timer that ticks again before the worker got
    // going must not start a second run. A run under way keeps it stopped anyway.
    if (run == Run::Cloud) {
        m_deps.cloudTimer.setPeriod(0);
    } else if (run == Run::SelfSelected) {
        m_deps.selfSelectedTimer.setPeriod(0);
    }
    return m_workers[index(run)].start(
        [this, run, body = std::move(body)](std::stop_token stop) {
            notify(run, true);
            body(stop);
        },
        [this, run] { notify(run, false); });
}

void DealSourceClient::cloudRun(std::stop_token stop)
{
    const auto settings = m_deps.settings.snapshot();
    const auto categories = settings->选择列表框_云端分类;
    Taken taken{PoolMemory::File::CloudTaken, kCloudSource, {}};
    std::size_t count = 0;
    if (m_deps.services.dealServiceBase.empty()) {
        m_deps.log.add(kNotConfigured);
    } else if (std::none_of(categories.begin(), categories.end(), [](bool ticked) { return ticked; })) {
        m_deps.log.add(kNoCategory);
    } else {
        // The edit texts are read anew for every request, as the user may change them meanwhile.
        const auto probe = [&] { return cloudQuery(*m_deps.settings.snapshot()).cloudProbe(categories); };
        const int pages = std::min(probePages(probe, stop), kCloudPageCap);
        for (int page = 1; page <= pages && !stop.stop_requested(); ++page) {
            count += take(DealRecord::cutAll(get(DealQuery::page(probe(), page), stop)), taken);
        }
        // What was queued before a stop is remembered all the same; only a finished run reports.
        if (count > 0) {
            m_deps.memory.mergeRecords(taken.file, taken.ids);
        }
        if (count > 0 && !stop.stop_requested()) {
            m_deps.log.add(std::string("云端数据更新完成，本次更新 ") + std::to_string(count) + " 条数据！");
        }
    }
    if (!stop.stop_requested() && m_deps.settings.snapshot()->选择框_开始自动更新云端) {
        m_deps.cloudTimer.setPeriod(kCloudPeriodMs);
    }
}

void DealSourceClient::selfSelectedRun(std::stop_token stop)
{
    Taken taken{PoolMemory::File::SelfSelectedTaken, kSelfSelectedSource, {}};
    if (m_deps.services.dealServiceBase.empty()) {
        m_deps.log.add(kNotConfigured);
    } else {
        const std::string account = m_deps.settings.snapshot()->编辑框_青鸟账号;
        const std::size_t count =
            take(DealRecord::cutAll(get(DealQuery::selfSelected(account), stop)), taken);
        if (count > 0) {
            m_deps.memory.mergeRecords(taken.file, taken.ids);
        }
        if (count > 0 && !stop.stop_requested()) {
            m_deps.log.add(std::string("同步自选数据完成，本次同步 ") + std::to_string(count) + " 条数据！");
        }
    }
    if (!stop.stop_requested() && m_deps.settings.snapshot()->选择框_开始同步自选) {
        m_deps.selfSelectedTimer.setPeriod(kSelfSelectedPeriodMs);
    }
}

void DealSourceClient::searchRun(const Search& search, std::stop_token stop)
{
    if (m_deps.services.dealServiceBase.empty()) {
        m_deps.log.add(kNotConfigured);
        return;
    }
    Taken taken{PoolMemory::File::CloudTaken, kSearchSource, {}};
    const std::string probe = search.query.searchProbe(search.keyword);
    const int pages = probePages([&] { return probe; }, stop);
    std::size_t count = 0;
    for (int page = 1; page <= pages && !stop.stop_requested(); ++page) {
        count += take(DealRecord::cutAll(get(DealQuery::page(probe, page), stop)), taken);
    }
    m_deps.memory.mergeRecords(taken.file, taken.ids);
    if (!stop.stop_requested()) {
        m_deps.log.add(std::string("优惠券商品搜索完成，本次搜索 ") + std::to_string(count) + " 条数据！");
    }
}

int DealSourceClient::probePages(const std::function<std::string()>& probe, std::stop_token stop) const
{
    for (int attempt = 0; attempt < kProbeTries && !stop.stop_requested(); ++attempt) {
        const int pages = DealRecord::totalPages(get(probe(), stop));
        if (pages > 0) {
            return pages;
        }
    }
    return 0;
}

std::size_t DealSourceClient::take(const std::vector<DealRecord>& records, Taken& taken)
{
    const std::string& itemHost = m_deps.services.itemHost;
    std::size_t count = 0;
    for (const DealRecord& record : records) {
        // An id is seen when a whole line of the file holds it: a short id inside a longer one is
        // another product. A record without an id names no product at all.
        if (record.itemId.empty() || m_deps.memory.contains(taken.file, record.itemId) ||
            std::find(taken.ids.begin(), taken.ids.end(), record.itemId) != taken.ids.end()) {
            continue;
        }
        taken.ids.push_back(record.itemId);
        m_deps.pool.append(record.pictureUrl(), record.poolText(itemHost), std::string(taken.source),
                           std::string(PoolEntry::kLinked));
        ++count;
    }
    return count;
}

std::string DealSourceClient::get(const std::string& pathAndQuery, std::stop_token stop) const
{
    std::string base = m_deps.services.dealServiceBase;
    while (base.ends_with('/')) {
        base.pop_back();
    }
    RequestObject request(std::move(stop));
    if (!request.open("GET", base + pathAndQuery)) {
        return {};
    }
    request.setTimeouts(kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs);
    if (!request.send()) {
        return {};
    }
    return request.responseText();
}

void DealSourceClient::cloudOptionClicked(bool ticked)
{
    m_deps.cloudTimer.setPeriod(ticked ? kFirstRunMs : 0);
    m_deps.log.add(ticked ? kCloudOn : kCloudOff);
}

bool DealSourceClient::selfSelectedOptionClicked(bool ticked)
{
    if (ticked && m_deps.settings.snapshot()->编辑框_青鸟账号.empty()) {
        m_deps.dialog.ask(std::string(kNoAccount));
        return false;
    }
    m_deps.selfSelectedTimer.setPeriod(ticked ? kFirstRunMs : 0);
    m_deps.log.add(ticked ? kSelfSelectedOn : kSelfSelectedOff);
    return true;
}

SendPool::AutoClearFollowUp DealSourceClient::autoClearFollowUp()
{
    const auto settings = m_deps.settings.snapshot();
    SendPool::AutoClearFollowUp followUp;
    if (settings->选择框_开始自动更新云端) {
        followUp.cloudUpdate = [this] { startCloudUpdate(); };
    }
    if (settings->选择框_开始同步自选 && !settings->编辑框_青鸟账号.empty()) {
        followUp.selfSelectedUpdate = [this] { startSelfSelectedSync(); };
    }
    return followUp;
}

void DealSourceClient::setRunObserver(RunObserver observer)
{
    std::lock_guard lock(m_observerMutex);
    m_observer = std::move(observer);
}

void DealSourceClient::notify(Run run, bool running)
{
    std::lock_guard lock(m_observerMutex);
    if (m_observer) {
        m_observer(run, running);
    }
}

bool DealSourceClient::running(Run run) const
{
    return m_workers[index(run)].running();
}

void DealSourceClient::waitUntilIdle()
{
    for (SourceWorker& worker : m_workers) {
        worker.waitUntilIdle();
    }
}

void DealSourceClient::stop()
{
    for (SourceWorker& worker : m_workers) {
        worker.stop();
    }
}

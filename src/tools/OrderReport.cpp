#include "tools/OrderReport.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/TopCurrentApi.h"
#include "log/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/Runtime.h"
#include "platform/Waiter.h"
#include "platform/WorkbookReader.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"
#include "tools/OrderApiSource.h"
#include "tools/PrivateTempFile.h"

#include <memory>
#include <utility>

namespace {

constexpr std::string_view kFailed = "读取订单失败：";

std::string reason(const WorkbookRead& read)
{
    switch (read.outcome) {
    case WorkbookRead::Outcome::NotWorkbook:
        return "联盟返回的不是订单报表，联盟登录可能已经失效，请重新登录联盟后再读取！";
    case WorkbookRead::Outcome::Damaged:
        return "订单报表已损坏（" + read.detail + "），请重新读取！";
    default:
        return "订单报表无法打开（" + read.detail + "）！";
    }
}

} // namespace

OrderReport::OrderReport(Deps deps) : m_deps(std::move(deps)) {}

std::string OrderReport::address(const OrderPeriod::Dates& dates) const
{
    return m_deps.services.alliancePublisherBase + std::string(kPath) + dates.start + "&endTime=" + dates.end;
}

std::string OrderReport::itemPage(std::string_view itemHost, std::string_view itemId)
{
    // The id comes from the report: encoded, it cannot change what the address asks for.
    return "http://" + std::string(itemHost) + "/item.htm?id=" + TextUtil::urlEncode(itemId);
}

std::optional<OrderList> OrderReport::read(int periodIndex, const OrderFilter& filter, std::stop_token stop)
{
    if (m_deps.settings.snapshot()->单选框_转链方式_当前) {
        return readOrderDetails(periodIndex, filter, std::move(stop));
    }
    return readReport(periodIndex, filter, std::move(stop));
}

std::optional<OrderList> OrderReport::readOrderDetails(int periodIndex, const OrderFilter& filter,
                                                       std::stop_token stop)
{
    const std::unique_ptr<Waiter> waiter = m_deps.runtime.createWaiter(stop);
    OrderApiSource::Result result =
        OrderApiSource(m_deps.api, m_deps.clock)
            .read(periodIndex, m_deps.settings.snapshot()->编辑框_ccess_token, *waiter);
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    const std::string refusal = result.refusal.refused()
                                    ? TopCurrentApi::plainWords(result.refusal, TopCurrentApi::kOrderDetails)
                                    : std::string();
    if (!refusal.empty() && result.rows.empty()) {
        m_deps.log.add(std::string(kFailed) + refusal);
        return std::nullopt;
    }
    for (const std::string& start : result.cutWindows) {
        m_deps.log.add("读取订单：订单明细接口 " + start + " 起三小时的订单没有读完（页数超过 " +
                       std::to_string(OrderApiSource::kMaxPagesPerWindow) + " 页，或下一页没有订单）！");
    }
    OrderList list = OrderList::fromRows(std::move(result.rows), filter);
    if (!refusal.empty()) {
        // What the queries before the refusal gave is shown: the user asked for it and waited.
        m_deps.log.add("读取订单没有读完（订单明细接口）：" + refusal + " 已列出 " + result.refusedAt +
                       " 之前的 " + std::to_string(list.rows.size()) + " 条订单。");
        return list;
    }
    m_deps.log.add("读取订单完成（" + result.firstDay + " 至 " + result.lastDay + "，订单明细接口），共 " +
                   std::to_string(list.rows.size()) + " 条订单。");
    return list;
}

std::optional<OrderList> OrderReport::readReport(int periodIndex, const OrderFilter& filter,
                                                 std::stop_token stop)
{
    if (m_deps.services.alliancePublisherBase.empty()) {
        m_deps.log.add(std::string(kFailed) + "没有设置联盟的地址（services.ini 的 publisher_base）！");
        return std::nullopt;
    }
    const OrderPeriod::Dates dates = OrderPeriod::dates(m_deps.clock.localNow(), periodIndex);
    const std::string bytes = m_deps.alliance.download(address(dates), stop);
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    if (bytes.empty()) {
        m_deps.log.add(std::string(kFailed) + "没有下载到订单报表，请检查网络后再读取！");
        return std::nullopt;
    }
    const std::optional<PrivateTempFile> file =
        PrivateTempFile::create(m_deps.tempFolder, "xuediao-orders-", ".xls", bytes);
    if (!file) {
        m_deps.log.add(std::string(kFailed) + "订单报表无法保存到临时文件夹 " + m_deps.tempFolder.string() +
                       "！");
        return std::nullopt;
    }
    const WorkbookRead workbook = m_deps.workbooks.read(file->path().string(), stop);
    if (workbook.outcome == WorkbookRead::Outcome::Stopped || stop.stop_requested()) {
        return std::nullopt;
    }
    if (workbook.outcome != WorkbookRead::Outcome::Read) {
        m_deps.log.add(std::string(kFailed) + reason(workbook));
        return std::nullopt;
    }
    OrderList list = OrderList::fromSheets(workbook.sheets, filter);
    m_deps.log.add("读取订单完成（" + dates.start + " 至 " + dates.end + "），共 " +
                   std::to_string(list.rows.size()) + " 条订单。");
    return list;
}

#pragma once

#include "tools/OrderFilter.h"
#include "tools/OrderList.h"
#include "tools/OrderPeriod.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

class ActivityLog;
class AllianceSession;
class Clock;
class Runtime;
class SettingsStore;
class TopApiClient;
class WorkbookReader;
struct ServiceConfig;

// The alliance's order report: downloaded as the logged-in user for a period, read as a
// workbook from a private temporary file (removed again in every case), and filtered. With
// 转链方式 on the current open-platform methods, the orders come from the platform's order
// details instead.
class OrderReport {
public:
    // On the alliance publisher host; the period's start and end dates follow.
    static constexpr std::string_view kPath =
        "/report/getTbkPaymentDetails.json?spm=a219t.7664554.1998457203.59.7c0682cek7AmRP&queryType=1"
        "&payStatus=&DownloadID=DOWNLOAD_REPORT_INCOME_NEW&startTime=";

    struct Deps {
        const ServiceConfig& services;
        const AllianceSession& alliance;
        WorkbookReader& workbooks;
        const Clock& clock;
        ActivityLog& log;
        std::filesystem::path tempFolder; // where the workbook stays while it is read
        const SettingsStore& settings;
        const TopApiClient& api;
        Runtime& runtime; // the pauses between the open platform's order queries
    };

    explicit OrderReport(Deps deps);

    std::string address(const OrderPeriod::Dates& dates) const;
    // The item page of an order's product, on the Taobao item host.
    static std::string itemPage(std::string_view itemHost, std::string_view itemId);
    // The orders of the period at periodIndex (组合框_订单天数) that filter takes; nullopt, after
    // a log line that says why, when there is no report to show (and when stopped, silently).
    std::optional<OrderList> read(int periodIndex, const OrderFilter& filter, std::stop_token stop = {});

private:
    std::optional<OrderList> readReport(int periodIndex, const OrderFilter& filter, std::stop_token stop);
    std::optional<OrderList> readOrderDetails(int periodIndex, const OrderFilter& filter,
                                              std::stop_token stop);

    Deps m_deps;
};

#pragma once

#include "log/ActivityLog.h"
#include "platform/MessageDialog.h"
#include "platform/Processes.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// Starts the recommended-deals helper once the pool is loaded: this program folder's helper still
// running from before is ended, one that gives up is logged with its reason, the handle file RUdiz/hdtj.qz
// names the main window, and the helper starts with the helpers' start word.
class RecommendedDealsHelper {
public:
    static constexpr std::string_view kStartFailed = "支持库：hdtj.exe 启动失败，请检是否被杀毒软件隔离！";
    static constexpr std::string_view kNotConfigured =
        "未配置好单推荐助手（services.ini [helpers] recommended_deals），不启动好单推荐。";
    static constexpr std::string_view kNoDealService =
        "未配置好单推荐的数据服务（services.ini [maker] recommendation_url 或 "
        "deal_service_base），不启动好单推荐。";

    struct Deps {
        const ServiceConfig& services;
        const AppPaths& paths;
        Processes& processes;
        MessageDialog& dialog;
        ActivityLog& log;
    };

    explicit RecommendedDealsHelper(Deps deps);
    // A helper that ends afterwards is no longer logged.
    ~RecommendedDealsHelper();
    RecommendedDealsHelper(const RecommendedDealsHelper&) = delete;
    RecommendedDealsHelper& operator=(const RecommendedDealsHelper&) = delete;

    // windowHandle: the main window's id as decimal text. False when the helper did not start; it
    // is not started without a list to show (neither the recommendation address nor the deal
    // service configured), which would only open an empty window.
    bool start(const std::string& windowHandle);

    std::filesystem::path program() const;
    std::filesystem::path handleFile() const;

private:
    // The log, for the helper's exit, while this lives.
    struct Guard {
        std::mutex mutex;
        ActivityLog* log = nullptr;
    };

    Deps m_deps;
    std::shared_ptr<Guard> m_guard;
};

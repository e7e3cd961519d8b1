#pragma once

#include "affiliate/LinkResolver.h"
#include "log/ActivityLog.h"
#include "platform/sim/SimRuntime.h"
#include "settings/AppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh program folder under the temporary directory, removed with its contents.
class TempRoot {
public:
    TempRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xd-links-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Everything a resolver runs in: its program folder, virtual time, the activity log and a run
// that a test can stop.
struct LinkWorld {
    TempRoot root;
    AppPaths paths{root.path()};
    SimRuntime runtime;
    ActivityLog log{runtime.clock()};
    std::stop_source run;
    std::unique_ptr<Waiter> waiter = runtime.createWaiter(run.get_token());

    LinkResolver resolver(LinkHttp http, ServiceConfig config = {})
    {
        return LinkResolver(std::move(config), paths, log, *waiter, std::move(http));
    }

    // Log texts, oldest first.
    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> out;
        for (const LogRow& row : log.rows()) {
            out.insert(out.begin(), row.text);
        }
        return out;
    }

    std::vector<std::string> files(const std::filesystem::path& folder) const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            out.push_back(entry.path().filename().string());
        }
        return out;
    }
};

#include "sources/RecommendedDealsHelper.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <csignal>

namespace fs = std::filesystem;

RecommendedDealsHelper::RecommendedDealsHelper(Deps deps)
    : m_deps(std::move(deps)), m_guard(std::make_shared<Guard>())
{
    m_guard->log = &m_deps.log;
}

RecommendedDealsHelper::~RecommendedDealsHelper()
{
    std::lock_guard lock(m_guard->mutex);
    m_guard->log = nullptr;
}

fs::path RecommendedDealsHelper::program() const
{
    return m_deps.paths.helperProgram(m_deps.services.recommendedDealsHelper);
}

fs::path RecommendedDealsHelper::handleFile() const
{
    return m_deps.paths.helpers() / "hdtj.qz";
}

bool RecommendedDealsHelper::start(const std::string& windowHandle)
{
    if (m_deps.services.recommendedDealsHelper.empty()) {
        m_deps.log.add(kNotConfigured);
        return false;
    }
    if (m_deps.services.recommendationUrl.empty() && m_deps.services.dealServiceBase.empty()) {
        m_deps.log.add(kNoDealService);
        return false;
    }
    const fs::path helper = program();
    m_deps.processes.endStartedAs(helper.string());
    FileUtil::writeFileAtomic(handleFile(), TextUtil::utf8ToGbk(windowHandle));
    Processes::Options options;
    options.keepErrorTail = true;
    options.onExit = [guard = m_guard, name = helper.filename().string()](const ProcessExit& exit) {
        // 0: it was closed; SIGKILL: the program ended it (a new start, the close). What the log
        // wants is one that gave up.
        if (exit.code == 0 || exit.signal == SIGKILL) {
            return;
        }
        const std::string reason = TextUtil::sanitizeUtf8(exit.lastErrorLine());
        std::lock_guard lock(guard->mutex);
        if (guard->log != nullptr) {
            guard->log->add("好单推荐助手（" + name + "）已退出（" + exit.describe() + "）" +
                            (reason.empty() ? "" : "：" + reason));
        }
    };
    if (!m_deps.processes.launch(helper.string(), {m_deps.services.helperStartWord}, std::move(options))) {
        m_deps.dialog.ask(std::string(kStartFailed));
        return false;
    }
    return true;
}

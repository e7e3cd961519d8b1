#include "sources/RecommendedDealsHelper.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

namespace fs = std::filesystem;

RecommendedDealsHelper::RecommendedDealsHelper(Deps deps) : m_deps(std::move(deps)) {}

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
    m_deps.processes.endByName(helper.filename().string());
    FileUtil::writeFileAtomic(handleFile(), TextUtil::utf8ToGbk(windowHandle));
    if (!m_deps.processes.start(helper.string(), {m_deps.services.helperStartWord})) {
        m_deps.dialog.ask(std::string(kStartFailed));
        return false;
    }
    return true;
}

#include "sources/RecommendedDealsHelper.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <system_error>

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
    placeProgram();
    const fs::path helper = program();
    m_deps.processes.endByName(helper.filename().string());
    FileUtil::writeFileAtomic(handleFile(), TextUtil::utf8ToGbk(windowHandle));
    if (!m_deps.processes.start(helper.string(), {m_deps.services.helperStartWord})) {
        m_deps.dialog.ask(std::string(kStartFailed));
        return false;
    }
    return true;
}

// A link rather than a copy: the helper keeps its name under RUdiz, by which it is found and
// ended, and runs the installed program with its libraries.
void RecommendedDealsHelper::placeProgram() const
{
    std::error_code ec;
    if (m_deps.installed.empty() || !fs::is_regular_file(m_deps.installed, ec)) {
        return;
    }
    const fs::path helper = program();
    if (fs::equivalent(helper, m_deps.installed, ec)) {
        return;
    }
    fs::create_directories(helper.parent_path(), ec);
    const fs::path fresh = helper.parent_path() / (helper.filename().string() + ".new");
    fs::remove(fresh, ec);
    fs::create_symlink(fs::absolute(m_deps.installed, ec), fresh, ec);
    if (!ec) {
        fs::rename(fresh, helper, ec);
    }
}

#include "affiliate/AffiliateWorld.h"

#include <cstdlib>
#include <thread>

namespace {

std::filesystem::path makeRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "xd-affiliate-XXXXXX").string();
    return mkdtemp(pattern.data());
}

} // namespace

AffiliateWorld::AffiliateWorld()
    : root(makeRoot()), paths(root),
      settings(paths.config(), secrets, log, SettingsTimers{poolTimer, syncTimer, cloudTimer})
{
    paths.createLayout();
    statusLine.addObserver([this](StatusLine::Label label, const StatusLabel& shown) {
        if (label == StatusLine::Label::Alliance) {
            std::lock_guard lock(m_mutex);
            m_statuses.push_back(shown.text);
        }
    });
}

AffiliateWorld::~AffiliateWorld()
{
    m_session.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

AllianceSession& AffiliateWorld::session()
{
    if (!m_session) {
        AllianceSession::Window window{[this](int code) {
                                           std::lock_guard lock(m_mutex);
                                           m_codes.push_back(code);
                                       },
                                       [] { return std::string("4242"); }};
        m_session =
            std::make_unique<AllianceSession>(services, paths, settings, platform.runtime, platform.processes,
                                              platform.dialog, log, statusLine, window);
    }
    return *m_session;
}

std::vector<std::string> AffiliateWorld::statuses() const
{
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

std::vector<int> AffiliateWorld::windowCodes() const
{
    std::lock_guard lock(m_mutex);
    return m_codes;
}

std::vector<std::string> AffiliateWorld::logTexts() const
{
    std::vector<std::string> texts;
    const auto rows = log.rows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        texts.push_back(it->text);
    }
    return texts;
}

bool AffiliateWorld::pumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        platform.runtime.ui().runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

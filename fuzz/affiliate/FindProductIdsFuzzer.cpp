#include "affiliate/LinkResolver.h"
#include "log/ActivityLog.h"
#include "platform/Waiter.h"
#include "settings/AppPaths.h"
#include "text/TextUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

// The input is a deal text, optionally followed by a NUL and the one answer every request gets
// (its body, final URL and Location), so the short-link page, the click chain and the coupon
// data are fed from the input too. Nothing touches the network; each run's caches live in a
// private folder of their own.
namespace {

class FixedClock : public Clock {
public:
    std::int64_t nowMillis() const override { return 0; }
    LocalDateTime localNow() const override { return {}; }
};

class NoWait : public Waiter {
public:
    bool wait(std::int64_t) override { return true; }
    bool stopRequested() const override { return false; }
    std::stop_token stopToken() const override { return {}; }
};

// A private folder for one run's caches, removed with them when the run ends.
class RunFolder {
public:
    RunFolder()
    {
        // Memory-backed where there is one: every cache write is flushed to disk.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "xd-fuzz-links-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_path = pattern;
    }
    ~RunFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

bool hasBlank(std::string_view text)
{
    return text.find_first_of(" \r\n\t") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    const std::string answer(split == std::string_view::npos ? std::string_view{} : input.substr(split + 1));

    const RunFolder folder;
    static FixedClock clock;
    static NoWait waiter;
    ActivityLog log(clock);
    LinkHttp http{[&answer](const HttpRequest&) {
                      HttpResponse response;
                      response.text = answer;
                      response.location = answer;
                      response.finalUrl = answer;
                      return response;
                  },
                  [&answer](std::string_view, std::string_view, int, std::stop_token) {
                      HttpResponse response;
                      response.finalUrl = answer;
                      return response;
                  }};
    const LinkResolver resolver(ServiceConfig{}, AppPaths(folder.path()), log, waiter, http);
    for (const std::string_view pattern : {LinkResolver::kPoolPattern, LinkResolver::kManualPattern}) {
        const ParsedLinks found = resolver.findProductIds(text, pattern, "fuzz-");
        if (hasBlank(found.activityId) || (found.landingPageFailed && !found.itemId.empty()) ||
            found.stopped) {
            std::abort();
        }
    }
    LinkResolver::titleLine(text);
    LinkResolver::stripLinkLines(text);
    TextUtil::removeBlankLines(text);
    return 0;
}

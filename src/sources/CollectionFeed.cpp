#include "sources/CollectionFeed.h"

#include "pool/PoolEntry.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"
#include "web/HttpClient.h"
#include "web/RequestObject.h"

#include <array>
#include <cstddef>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameLetters = 10;

bool isUrl(std::string_view piece)
{
    return piece.find("http://") != std::string_view::npos ||
           piece.find("https://") != std::string_view::npos;
}

// JPEG, PNG, GIF, BMP and WebP, by their first bytes: what a chat client takes as a picture.
bool looksLikePicture(std::string_view bytes)
{
    constexpr std::array<std::string_view, 5> kSignatures = {"\xFF\xD8\xFF", "\x89PNG\r\n\x1A\n", "GIF8",
                                                             "BM", "RIFF"};
    for (const std::string_view signature : kSignatures) {
        if (bytes.starts_with(signature)) {
            return signature != "RIFF" || (bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP");
        }
    }
    return false;
}

// Whether path names a file inside folder (after resolving "." and ".." as written).
bool isInside(const fs::path& path, const fs::path& folder)
{
    const fs::path normal = path.lexically_normal();
    const fs::path relative = normal.lexically_relative(folder.lexically_normal());
    return path.is_absolute() && !relative.empty() && *relative.begin() != ".." && relative != ".";
}

} // namespace

CollectionFeed::CollectionFeed(Deps deps) : m_deps(std::move(deps))
{
    m_deps.timer.onTick([this] { poll(); });
}

CollectionFeed::~CollectionFeed()
{
    m_deps.timer.onTick({});
    stop();
}

void CollectionFeed::boxChanged(bool ticked)
{
    m_deps.timer.setPeriod(ticked ? kFirstPollMs : 0);
}

bool CollectionFeed::poll()
{
    // Stopped on the polling thread at once, so that the next tick waits for this poll's end.
    m_deps.timer.setPeriod(0);
    return m_worker.start([this](std::stop_token stop) { run(stop); });
}

void CollectionFeed::waitUntilIdle()
{
    m_worker.waitUntilIdle();
}

void CollectionFeed::stop()
{
    m_worker.stop();
}

void CollectionFeed::run(std::stop_token stop)
{
    const std::string& url = m_deps.services.groupFeedUrl;
    if (url.empty() || m_deps.services.collectionGroup.empty()) {
        std::lock_guard lock(m_mutex);
        if (!m_saidNotConfigured) {
            m_saidNotConfigured = true;
            m_deps.log.add(kNotConfigured);
        }
    } else {
        const std::vector<FeedRecord> records = FeedRecord::cutAll(get(url, stop));
        const auto waiter = m_deps.runtime.createWaiter(stop);
        for (std::size_t i = 0; i < records.size() && !stop.stop_requested(); ++i) {
            // Queued deals come at least five seconds apart.
            if (take(records[i], stop) && i + 1 < records.size() && !waiter->wait(kDealGapMs)) {
                break;
            }
        }
    }
    if (!stop.stop_requested() && m_deps.settings.snapshot()->选择框_采集群_青鸟商品采集群) {
        m_deps.timer.setPeriod(kPollPeriodMs);
    }
}

bool CollectionFeed::take(const FeedRecord& record, std::stop_token stop)
{
    if (!record.complete()) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_handled.insert(record.id).second) {
            return false;
        }
    }
    if (record.group != m_deps.services.collectionGroup) {
        return false;
    }
    const std::string content = FeedRecord::cleanContent(record.content);
    const std::string pictures = pictureLines(content, stop);
    const std::string text = FeedRecord::withoutPictures(content);
    if (text.find("http") == std::string::npos) {
        return false;
    }
    m_deps.pool.append(pictures, text, std::string(kSource), std::string(PoolEntry::kLinked));
    m_deps.log.add(kArrived);
    return true;
}

std::string CollectionFeed::pictureLines(std::string_view content, std::stop_token stop)
{
    const fs::path cache = m_deps.cacheFolder;
    std::string lines;
    for (const std::string& piece : FeedRecord::pictures(content)) {
        std::optional<std::string> line;
        if (isUrl(piece)) {
            line = fetchPicture(piece, stop);
        } else if (isInside(fs::path(piece), cache)) {
            line = piece;
        } else {
            // A path from outside never makes the program post a file of the user's.
            m_deps.log.add("采集群图片不是网址，也不在程序缓存文件夹中，已略过：" + piece);
        }
        if (line) {
            lines += *line + "\r\n";
        }
    }
    return TextUtil::removeBlankLines(lines);
}

std::optional<std::string> CollectionFeed::fetchPicture(const std::string& url, std::stop_token stop)
{
    const HttpResponse answer = HttpClient::sendObject(url, kTimeoutMs / 1000, stop);
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    const fs::path file = m_deps.cacheFolder / "images" / pictureName();
    if (!looksLikePicture(answer.bytes) || !FileUtil::writeFileAtomic(file, answer.bytes)) {
        m_deps.log.add("采集群图片下载失败，已略过：" + url);
        return std::nullopt;
    }
    const auto path = file.u8string();
    return std::string(path.begin(), path.end());
}

// Ten letters, lower and upper case in turn, "_" and the time in milliseconds.
std::string CollectionFeed::pictureName()
{
    std::string name;
    for (std::size_t i = 0; i < kNameLetters; ++i) {
        const char first = i % 2 == 0 ? 'a' : 'A';
        name += static_cast<char>(first + m_deps.runtime.random().between(0, 25));
    }
    return name + "_" + std::to_string(m_deps.runtime.clock().nowMillis()) + ".jpg";
}

std::string CollectionFeed::get(const std::string& url, std::stop_token stop) const
{
    RequestObject request(std::move(stop));
    if (!request.open("GET", url)) {
        return {};
    }
    request.setTimeouts(kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs);
    if (!request.send()) {
        return {};
    }
    return request.responseText();
}

#include "compose/images/ImageTools.h"

#include "compose/images/QrCodeMaker.h"
#include "platform/Waiter.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <QFontDatabase>
#include <QStringList>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr int kFetchAttempts = 5;
constexpr std::int64_t kFetchRetryMs = 3000;
constexpr std::string_view kKeyDropped = "=/:?&+.!-_";
constexpr std::size_t kKeyLength = 50;
constexpr int kQrSize = 300;
constexpr int kQrServiceTimeoutMs = 10000;
constexpr std::string_view kPosterPrefix = "主图_";

QString loadFontFamily(const ImageToolsConfig& config)
{
    const QString preferred = QString::fromStdString(config.fontFamily);
    if (config.fontFile.empty()) {
        return preferred;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(config.fontFile.string()));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() || families.contains(preferred) ? preferred : families.first();
}

bool isPosterFile(const fs::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    std::error_code ec;
    return entry.is_regular_file(ec) && TextUtil::toLowerAscii(entry.path().extension().string()) == ".jpg" &&
           name.find(kPosterPrefix) != std::string::npos;
}

int deletePosters(const fs::path& dir)
{
    int deleted = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        if (isPosterFile(*it) && fs::remove(it->path(), removeError)) {
            ++deleted;
        }
    }
    return deleted;
}

// Posters live for one send and are swept at start-up, so they skip the flush to disk that
// lasting files get.
bool writePoster(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail()) {
        fs::remove(path, ec);
        return false;
    }
    return true;
}

} // namespace

ImageTools::ImageTools(PictureFetcher fetch, Waiter& waiter, ImageToolsConfig config)
    : m_fetch(std::move(fetch)), m_waiter(waiter), m_config(std::move(config)),
      m_painter(loadFontFamily(m_config))
{
}

ImageToolsConfig ImageTools::registerFont(ImageToolsConfig config)
{
    config.fontFamily = loadFontFamily(config).toStdString();
    config.fontFile.clear();
    return config;
}

fs::path ImageTools::cacheFile(std::string_view url) const
{
    std::string kept;
    for (const char c : url) {
        if (kKeyDropped.find(c) == std::string_view::npos) {
            kept += c;
        }
    }
    const std::vector<std::string> chars = TextUtil::splitChars(kept);
    std::string key = "tp_";
    for (std::size_t i = chars.size() > kKeyLength ? chars.size() - kKeyLength : 0; i < chars.size(); ++i) {
        key += chars[i];
    }
    return m_config.imagesDir / (key + ".qz");
}

std::string ImageTools::fetchPicture(const std::string& url)
{
    // Picture addresses come from outside; other schemes (file:, ftp:) could read what is not a
    // picture on the web.
    const std::string lower = TextUtil::toLowerAscii(url.substr(0, 8));
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
        return {};
    }
    // Only pictures are cached and served: an error page kept once would be served for good.
    const fs::path file = cacheFile(url);
    if (std::optional<std::string> cached = FileUtil::readFile(file);
        cached && PictureCodec::isPicture(*cached)) {
        return std::move(*cached);
    }
    for (int attempt = 0; attempt < kFetchAttempts; ++attempt) {
        std::string body = m_fetch(url, 0);
        if (PictureCodec::isPicture(body)) {
            FileUtil::writeFileAtomic(file, body);
            return body;
        }
        if (!m_waiter.wait(kFetchRetryMs)) {
            break;
        }
    }
    return {};
}

std::string ImageTools::pictureType(std::string_view bytes)
{
    return PictureCodec::signatureType(bytes);
}

std::optional<std::string> ImageTools::convert(std::string_view bytes, int format, const fs::path& outPath)
{
    std::optional<std::string> converted = PictureCodec::convert(bytes, format);
    if (converted && !outPath.empty() && !FileUtil::writeFileAtomic(outPath, *converted)) {
        return std::nullopt;
    }
    return converted;
}

int ImageTools::pictureWidth(std::string_view bytes)
{
    return PictureCodec::width(bytes);
}

int ImageTools::pictureHeight(std::string_view bytes)
{
    return PictureCodec::height(bytes);
}

std::string ImageTools::qrFromService(const std::string& link) const
{
    std::string base = m_config.qrServiceBase;
    while (base.ends_with('/')) {
        base.pop_back();
    }
    std::string body =
        m_fetch(base + "/share/qrcode?w=300&h=300&url=" + TextUtil::urlEncode(link), kQrServiceTimeoutMs);
    // An error page is no picture: the local QR code is used instead.
    return PictureCodec::isPicture(body) ? body : std::string();
}

std::string ImageTools::qrImage(const std::string& link)
{
    if (!m_config.qrServiceBase.empty()) {
        if (std::string body = qrFromService(link); !body.empty()) {
            return body;
        }
    }
    return PictureCodec::encode(QrCodeMaker::make(link, kQrSize), PictureFormat::Png).value_or(std::string());
}

fs::path ImageTools::freePosterPath() const
{
    // Two posters within one millisecond must not share a file.
    const std::string now = TextUtil::nowMillis();
    long long millis = 0;
    std::from_chars(now.data(), now.data() + now.size(), millis);
    fs::path path;
    std::error_code ec;
    do {
        path = m_config.imagesDir / (std::string(kPosterPrefix) + std::to_string(millis++) + ".jpg");
    } while (fs::exists(path, ec));
    return path;
}

std::string ImageTools::makePoster(const PosterInput& input)
{
    const std::lock_guard lock(m_posterMutex);
    const std::optional<std::string> pictureBytes = FileUtil::readFile(input.posterImage);
    const QImage picture = pictureBytes ? PictureCodec::decode(*pictureBytes) : QImage();
    const QImage qr = PictureCodec::decode(qrImage(input.channelLink));
    const QImage poster = m_painter.paint(input, picture, qr);

    std::optional<std::string> bytes = PictureCodec::encode(poster, PictureFormat::Jpeg);
    if (!bytes) {
        bytes = PictureCodec::encode(poster, PictureFormat::Bmp);
    }
    const fs::path path = freePosterPath();
    if (!bytes || !writePoster(path, *bytes)) {
        return {};
    }
    return path.string();
}

int ImageTools::cleanOldPosters(const fs::path& programDir, const fs::path& imagesDir)
{
    int deleted = deletePosters(programDir);
    if (imagesDir != programDir) {
        deleted += deletePosters(imagesDir);
    }
    return deleted;
}

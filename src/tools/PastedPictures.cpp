#include "tools/PastedPictures.h"

#include "compose/ImageMarkup.h"
#include "compose/PictureService.h"
#include "log/ActivityLog.h"
#include "platform/Waiter.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"
#include "tools/EditorHtml.h"
#include "web/HttpClient.h"

#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogPrefix = "人工-";
constexpr std::string_view kCopyPrefix = "gj-";
constexpr std::string_view kDataScheme = "data:";

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The bytes of base64 text; white space is skipped, decoding stops at "=" or any other character.
std::string base64Decode(std::string_view text)
{
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
            continue;
        }
        const int value = base64Value(c);
        if (value < 0) {
            break;
        }
        bits = (bits << 6) | static_cast<unsigned int>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The file a file URL names; the markup holds it decoded already.
fs::path filePath(const std::string& source)
{
    return source.substr(std::string_view("file://").size());
}

// What the log names a source by: a data URL would fill the line with its bytes.
std::string shownSource(const std::string& source)
{
    return TextUtil::toLowerAscii(source.substr(0, kDataScheme.size())) == kDataScheme ? "剪贴板图片"
                                                                                       : source;
}

} // namespace

PastedPictures::PastedPictures(Deps deps, std::string stamp) : m_deps(deps), m_stamp(std::move(stamp)) {}

std::string PastedPictures::localise(std::string_view text, Use use)
{
    std::string out(text);
    std::set<std::string> done;
    int n = 0;
    for (const ImageMarkup::Picture& found : ImageMarkup::pictures(text)) {
        ++n;
        std::string markup(text.substr(found.begin, found.end - found.begin));
        if (!done.insert(markup).second) {
            continue;
        }
        const std::optional<std::string> path = place(found.path, n, use);
        out = TextUtil::replaceAll(out, markup, path ? ImageMarkup::markup(*path) + "\r\n" : std::string());
    }
    return out;
}

std::optional<std::string> PastedPictures::place(const std::string& source, int n, Use use)
{
    bool local = false;
    const std::optional<Picture> picture = read(source, local);
    if (!picture) {
        return std::nullopt;
    }
    if (!local) {
        return saveCopy(*picture, n);
    }
    const fs::path path = filePath(source);
    if (picture->width < kMinSide && picture->height < kMinSide) {
        if (use == Use::Pool) {
            forgetCopy(path);
        }
        return std::nullopt;
    }
    if (use == Use::Pool && underCache(path)) {
        return path.string();
    }
    return saveCopy(*picture, n);
}

std::optional<PastedPictures::Picture> PastedPictures::read(const std::string& source, bool& local)
{
    Picture picture;
    if (TextUtil::toLowerAscii(source.substr(0, kDataScheme.size())) == kDataScheme) {
        const std::size_t comma = source.find(',');
        if (comma != std::string::npos && source.substr(0, comma).ends_with(";base64")) {
            picture.bytes = base64Decode(std::string_view(source).substr(comma + 1));
        }
    } else if (EditorHtml::isWebAddress(source)) {
        HttpRequest request;
        request.url = source;
        request.timeoutSeconds = kDownloadSeconds;
        request.stop = m_deps.waiter.stopToken();
        request.maxBodyBytes = kMaxPictureBytes;
        HttpResponse response = HttpClient::send(request);
        if (response.cancelled()) {
            return std::nullopt;
        }
        if (response.ok()) {
            picture.bytes = std::move(response.bytes);
        }
    } else if (EditorHtml::isFileUrl(source)) {
        local = true;
        const fs::path path = filePath(source);
        std::error_code ec;
        const auto bytes = fs::file_size(path, ec);
        if (!ec && bytes <= kMaxPictureBytes) {
            picture.bytes = FileUtil::readFile(path).value_or(std::string());
        }
    }
    if (picture.bytes.empty() || picture.bytes.size() > kMaxPictureBytes) {
        skipped("图片获取失败，已跳过：", source);
        return std::nullopt;
    }
    picture.type = m_deps.pictures.type(picture.bytes);
    const PictureService::Size size = m_deps.pictures.size(picture.bytes);
    picture.width = size.width;
    picture.height = size.height;
    if (picture.type.empty() || size.width <= 0 || size.height <= 0) {
        skipped("不是可用的图片，已跳过：", source);
        return std::nullopt;
    }
    return picture;
}

std::optional<std::string> PastedPictures::saveCopy(const Picture& picture, int n)
{
    const fs::path copy = m_deps.paths.cacheImages() /
                          (std::string(kCopyPrefix) + m_stamp + "-" + std::to_string(n) + "." + picture.type);
    if (!FileUtil::writeFileAtomic(copy, picture.bytes)) {
        skipped("图片保存失败，已跳过：", copy.string());
        return std::nullopt;
    }
    return copy.string();
}

bool PastedPictures::underCache(const fs::path& path) const
{
    std::error_code ec;
    const fs::path cache = fs::weakly_canonical(m_deps.paths.cache(), ec);
    const fs::path file = fs::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    const fs::path relative = file.lexically_relative(cache);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// An emoticon the assistant copied earlier is of no use to anyone.
void PastedPictures::forgetCopy(const fs::path& path) const
{
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(m_deps.paths.cacheImages(), ec);
    if (!ec && fs::weakly_canonical(path.parent_path(), ec) == folder &&
        path.filename().string().starts_with(kCopyPrefix)) {
        fs::remove(path, ec);
    }
}

void PastedPictures::skipped(std::string_view reason, const std::string& source)
{
    m_deps.log.add(std::string(kLogPrefix) + std::string(reason) + shownSource(source));
}

/*
 * Takes a deal from the recommended-deals helper and queues it or copies it to the clipboard.
 * handle has parse split the payload into mode, picture and text, checks the picture's location,
 * then acts on the mode. A refused picture does not stop the deal, which goes on with its text
 * alone. parse and clipboardHtml use no member state; the pool, log and clipboard are touched only
 * from handle and usablePicture.
 */
#include "sources/RecommendedDeals.h"

#include "pool/PoolEntry.h"
#include "text/TextUtil.h"

#include <array>
#include <cstddef>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string fileUrl(std::string_view path)
{
    std::string url = path.starts_with('/') ? "file://" : "file:///";
    // The bytes are read as unsigned, so those of non-ASCII characters compare as 0x80 and above
    // and get escaped. "%" is escaped as well, so that one in a file name is not read as an
    // escape.
    for (const unsigned char c : path) {
        // Spaces, quotes and non-ASCII bytes go escaped, as a browser writes a file address.
        if (c <= ' ' || c >= 0x7F || c == '"' || c == '%' || c == '#' || c == '?') {
            url += TextUtil::percentEncodeAll(std::string_view(reinterpret_cast<const char*>(&c), 1));
        } else {
            url += static_cast<char>(c);
        }
    }
    return url;
}

} // namespace

RecommendedDeals::RecommendedDeals(Deps deps) : m_deps(std::move(deps)) {}

RecommendedDeals::Deal RecommendedDeals::parse(std::string_view payload, std::string_view makerAddress)
{
    // The escapes stand for GBK bytes: decode them over the payload's own GBK form.
    const std::string decoded = TextUtil::gbkToUtf8(TextUtil::percentDecode(TextUtil::utf8ToGbk(payload)));
    // The markers are searched after decoding, so they are found even when the helper sent them
    // percent-encoded. Without a deal marker the result keeps Mode::None, which handle ignores.
    const std::size_t dealAt = decoded.rfind(kDealMarker);
    if (dealAt == std::string::npos) {
        return {};
    }
    const std::string_view head = std::string_view(decoded).substr(0, dealAt);
    const std::string_view deal = std::string_view(decoded).substr(dealAt + kDealMarker.size());
    // The markers are tried in this order; the first that the head holds decides.
    const std::array<std::pair<std::string_view, Mode>, 3> modes = {
        {{"/ding", Mode::First}, {"/pu", Mode::Last}, {"/fu", Mode::Copy}}};
    Deal result;
    for (const auto& [suffix, mode] : modes) {
        if (head.find(std::string(makerAddress) + std::string(suffix)) != std::string_view::npos) {
            result.mode = mode;
            break;
        }
    }
    if (result.mode == Mode::None) {
        return result;
    }
    // With one marker both positions are the same. With more, the picture ends at the first and
    // the text starts after the last: "a=-tu-=b=-tu-=c" gives picture "a" and text "c".
    const std::size_t firstSplit = deal.find(kPictureMarker);
    const std::size_t lastSplit = deal.rfind(kPictureMarker);
    if (firstSplit == std::string_view::npos) {
        result.text = std::string(deal);
        return result;
    }
    result.picture = std::string(deal.substr(0, firstSplit));
    result.text = std::string(deal.substr(lastSplit + kPictureMarker.size()));
    return result;
}

std::string RecommendedDeals::clipboardHtml(std::string_view picture, std::string_view text)
{
    std::string html;
    if (!picture.empty()) {
        html += "<IMG src=\"" + TextUtil::htmlEscape(fileUrl(picture)) + "\" ><br>";
    }
    // The text is escaped before the breaks go in, since escaping afterwards would turn each
    // "<br>" into visible text.
    std::string body = TextUtil::htmlEscape(text);
    std::string lines;
    for (std::size_t pos = 0;;) {
        const std::size_t end = body.find("\r\n", pos);
        lines += body.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (end == std::string::npos) {
            break;
        }
        lines += "<br>";
        pos = end + 2;
    }
    return "<DIV>" + html + lines + "</DIV>";
}

void RecommendedDeals::handle(std::string_view payload)
{
    const Deal deal = parse(payload, m_deps.makerAddress);
    if (deal.mode == Mode::None) {
        return;
    }
    // Checked only once a mode is known, so an ignored payload logs nothing about its picture.
    const std::string picture = usablePicture(deal.picture);
    switch (deal.mode) {
    case Mode::First:
        m_deps.pool.insertPriority(picture, deal.text, std::string(kSource), std::string(PoolEntry::kLinked));
        m_deps.log.add(kQueuedFirst);
        break;
    case Mode::Last:
        m_deps.pool.append(picture, deal.text, std::string(kSource), std::string(PoolEntry::kLinked));
        m_deps.log.add(kQueuedLast);
        break;
    case Mode::Copy:
        // As a browser copies a selection with a picture: the rich text, the picture itself and
        // the plain text, so that every client finds a target it reads.
        if (m_deps.clipboard.set({deal.text, clipboardHtml(picture, deal.text), picture, {}})) {
            m_deps.log.add(kCopied);
        } else {
            m_deps.log.add("复制文案失败，剪贴板无法写入【好单推荐商品】！");
        }
        break;
    case Mode::None:
        break;
    }
}

std::string RecommendedDeals::usablePicture(const std::string& picture)
{
    if (picture.empty()) {
        return {};
    }
    const fs::path path(picture);
    // Both paths are normalised first, so a path that climbs out of the cache through ".." gives a
    // relative path beginning with "..". Paths with different roots give an empty one. The
    // comparison works on the text of the paths.
    const fs::path relative =
        path.lexically_normal().lexically_relative(m_deps.cacheFolder.lexically_normal());
    std::error_code ec;
    // The emptiness test must precede the look at the first element. With the error code, a
    // failing file query counts as "not a file" instead of throwing.
    if (path.is_absolute() && !relative.empty() && *relative.begin() != ".." &&
        fs::is_regular_file(path, ec)) {
        return picture;
    }
    m_deps.log.add("好单推荐图片不在程序缓存文件夹中，已略过：" + picture);
    return {};
}

#include "affiliate/PoolEntryPreparer.h"

#include "affiliate/ActivityPromotion.h"
#include "affiliate/AffiliateConverter.h"
#include "affiliate/LinkResolver.h"
#include "compose/ChannelName.h"
#include "compose/ImageMarkup.h"
#include "compose/MessageTemplates.h"
#include "compose/PictureService.h"
#include "log/ActivityLog.h"
#include "platform/Random.h"
#include "platform/Waiter.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"
#include "web/HttpClient.h"
#include "web/HttpError.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kManualPrefix = "人工-";
constexpr std::string_view kEventTitle = "双十二来啦！";
constexpr std::string_view kEventPid = "mm_0_0_0";
constexpr std::string_view kQqGroupSource = "Q群";

std::string removeAll(std::string text, std::string_view what)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
    return text;
}

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The picture paths of a column or list: one a line, blank lines skipped, markup markers dropped.
std::vector<std::string> pictureLines(std::string_view pictures)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos <= pictures.size()) {
        const std::size_t end = std::min(pictures.find('\n', pos), pictures.size());
        std::string line = trimmed(ImageMarkup::removeMarkers(pictures.substr(pos, end - pos)));
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        pos = end + 1;
    }
    return lines;
}

bool isWebAddress(std::string_view text)
{
    const std::string head = TextUtil::toLowerAscii(text.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

} // namespace

PoolEntryPreparer::PoolEntryPreparer(Deps deps) : m_deps(deps) {}

std::string PoolEntryPreparer::randomLetters(int count)
{
    std::string letters;
    for (int i = 0; i < count; ++i) {
        const char first = i % 2 == 0 ? 'a' : 'A';
        letters += static_cast<char>(first + m_deps.random.between(0, 25));
    }
    return letters;
}

bool PoolEntryPreparer::isPicture(std::string_view bytes) const
{
    const PictureService::Size size = m_deps.pictures.size(bytes);
    return size.width > 0 && size.height > 0;
}

std::string PoolEntryPreparer::downloadColumnPicture(std::string_view url)
{
    const HttpResponse response = HttpClient::sendObject(url, kDownloadSeconds, m_deps.waiter.stopToken());
    if (const std::string line = httpFailureLine("图片下载", response.error); !line.empty()) {
        m_deps.log.add(line);
    }
    if (!isPicture(response.bytes)) {
        return {};
    }
    const fs::path file =
        m_deps.paths.cacheImages() / (randomLetters(10) + "_" + TextUtil::nowMillis() + ".jpg");
    return FileUtil::writeFileAtomic(file, response.bytes) ? file.string() : std::string();
}

std::optional<std::string> PoolEntryPreparer::downloadColumnPictures(std::string_view column)
{
    std::string lines;
    bool saved = false;
    for (std::size_t pos = 0; pos <= column.size();) {
        const std::size_t end = std::min(column.find('\n', pos), column.size());
        std::string line = trimmed(column.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) {
            continue;
        }
        if (isWebAddress(line) && !m_deps.waiter.stopRequested()) {
            if (std::string path = downloadColumnPicture(line); !path.empty()) {
                line = std::move(path);
                saved = true;
            }
        }
        lines += (lines.empty() ? "" : "\r\n") + line;
    }
    return saved ? std::optional<std::string>(std::move(lines)) : std::nullopt;
}

bool PoolEntryPreparer::underCache(const fs::path& path) const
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

std::optional<std::string> PoolEntryPreparer::readPicture(std::string_view path, bool fromUser) const
{
    fs::path file(path);
    if (file.is_relative()) {
        file = m_deps.paths.root() / file;
    }
    if (!fromUser && !underCache(file)) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = FileUtil::readFile(file);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return bytes;
}

std::string PoolEntryPreparer::imageMarkup(std::string_view pictures) const
{
    std::string markup;
    for (const std::string& path : pictureLines(pictures)) {
        const std::optional<std::string> bytes = readPicture(path, false);
        if (!bytes) {
            continue;
        }
        const PictureService::Size size = m_deps.pictures.size(*bytes);
        if (size.width >= kMinPictureSide && size.height >= kMinPictureSide) {
            markup += ImageMarkup::markup(path) + "\r\n";
        }
    }
    return TextUtil::removeBlankLines(markup);
}

std::string PoolEntryPreparer::promotionLine(std::string_view pidText, std::string_view channel)
{
    const ServiceConfig& s = m_deps.services;
    if (s.eventLink.empty()) {
        m_deps.log.add(std::string(channel) + "—没有设置活动推广链接，活动链接没有添加！");
        return {};
    }
    const std::string pid = TextUtil::between(pidText, "(", ")");
    std::string link = s.eventLink;
    if (const std::size_t at = link.find(kEventPid); at != std::string::npos) {
        link.replace(at, kEventPid.size(), pid);
    }
    return m_deps.converter.shareLink(link, kEventTitle, s.eventLogo, channel).promotionLink;
}

std::string PoolEntryPreparer::saveMainPicture(std::string_view itemId, std::string_view prefix)
{
    const ItemDetails details = m_deps.converter.itemDetails(itemId);
    const std::string bytes = m_deps.pictures.fetch(details.imageUrl);
    const std::string type = m_deps.pictures.type(bytes);
    if (type.empty() || !isPicture(bytes)) {
        return {};
    }
    const fs::path file =
        m_deps.paths.cacheFile("cache/images", std::string(prefix) + std::string(itemId) + "." + type);
    return FileUtil::writeFileAtomic(file, bytes) ? file.string() : std::string();
}

bool PoolEntryPreparer::picturesNeedRepair(std::string_view pictures) const
{
    const std::vector<std::string> lines = pictureLines(pictures);
    if (lines.empty()) {
        return true;
    }
    for (const std::string& line : lines) {
        const std::optional<std::string> bytes = readPicture(line, false);
        if (!bytes || !isPicture(*bytes)) {
            return true;
        }
    }
    return false;
}

fs::path PoolEntryPreparer::posterPicture(std::string_view itemId)
{
    const fs::path file = m_deps.paths.cacheFile("cache/images", "二维码-" + std::string(itemId) + ".qz");
    // A file that holds no picture (an error page kept by an earlier version) is fetched again.
    if (const std::optional<std::string> kept = FileUtil::readFile(file); !kept || !isPicture(*kept)) {
        const std::string bytes = m_deps.pictures.fetch(m_deps.converter.itemDetails(itemId).imageUrl);
        if (isPicture(bytes)) {
            FileUtil::writeFileAtomic(file, bytes);
        }
    }
    return file;
}

bool PoolEntryPreparer::couponExpired(const Settings& settings, std::string_view itemId,
                                      std::string_view activityId, std::string_view logPrefix)
{
    if (activityId.empty() || !settings.选择框_没券不进行转发) {
        return false;
    }
    const bool valid = !m_deps.converter.couponValid(itemId, activityId).empty();
    m_deps.log.add(std::string(logPrefix) + "商品ID：" + std::string(itemId) +
                   (valid ? " 优惠券正常！" : " 优惠券失效，跳过此条商品！"));
    return !valid;
}

std::string PoolEntryPreparer::convertFor(std::string_view channel, std::string_view pidText,
                                          std::string_view dealText, std::string_view itemId,
                                          std::string_view activityId, const Settings& settings,
                                          ProductInfo& product)
{
    const std::string* plain = MessageTemplates::templateFor(settings, channel, false);
    const std::string* coupon = MessageTemplates::templateFor(settings, channel, true);
    if (!plain || !coupon) {
        return {};
    }
    ConversionRequest request;
    request.dealText = std::string(dealText);
    request.itemId = std::string(itemId);
    request.activityId = std::string(activityId);
    request.pidText = std::string(pidText);
    request.session = settings.编辑框_ccess_token;
    request.customText = settings.选择框_自定义文案;
    request.customTitle = settings.选择框_自定义文案标题;
    request.keepTitle = Settings::toNumber(settings.编辑框_保留标题);
    request.plainTemplate = *plain;
    request.couponTemplate = *coupon;
    request.channel = std::string(channel);
    return m_deps.converter.convert(request, product);
}

std::string PoolEntryPreparer::convertEntry(PoolRowRef row, std::string_view channel,
                                            std::string_view pidText, std::string_view dealText,
                                            std::string& pictures, ProductInfo& product)
{
    const std::string prefix = std::string(channel) + "—";
    m_deps.log.add(prefix + "正在提取商品参数！");
    const ParsedLinks ids = m_deps.links.findProductIds(dealText, LinkResolver::kPoolPattern, prefix);
    if (ids.stopped) {
        return {};
    }
    if (ids.landingPageFailed || ids.itemId.empty()) {
        m_deps.log.add(prefix + "解析数据失败，没有获取到商品ID");
        return std::string(kNoProduct);
    }
    const auto settings = m_deps.settings.snapshot();
    // The same product in the same row passes for every group and channel; another row with it
    // is a duplicate. The engine records the item once a group got it.
    if (settings->选择框_不发重复数据 && m_deps.pool.isDuplicate(ids.itemId, row.position)) {
        m_deps.log.add(prefix + "过滤已发数据，商品ID：" + ids.itemId);
        return std::string(kDuplicate);
    }
    if (settings->选择框_图片无效 && picturesNeedRepair(pictures)) {
        if (std::string path = saveMainPicture(ids.itemId, "zd-"); !path.empty()) {
            pictures = path + std::string(kNewPicture);
        }
    }
    if (settings->选择框_微信二维码主图 || settings->选择框_QQ二维码主图) {
        const fs::path poster = posterPicture(ids.itemId);
        const std::vector<std::string> lines = pictureLines(removeAll(pictures, kNewPicture));
        // The poster is drawn from a file: a monitored picture only when it may be read.
        const bool ownPicture = settings->选择框_二维码监控数据主图 && !lines.empty() &&
                                readPicture(lines.front(), false).has_value();
        product.posterImage = ownPicture ? lines.front() : poster.string();
    }
    if (couponExpired(*settings, ids.itemId, ids.activityId, prefix)) {
        return std::string(kCouponExpired);
    }
    product.itemId = ids.itemId;
    if (convertFor(channel, pidText, dealText, ids.itemId, ids.activityId, *settings, product).empty()) {
        return {};
    }
    m_deps.log.add(prefix + "数据处理完成，准备群发");
    return std::string(kConverted);
}

void PoolEntryPreparer::sendLinked(PoolRowRef row, std::string_view channel, std::string_view pidText,
                                   const PoolRowColumns& columns, const Settings& settings,
                                   std::string& pictures, EntryPreparation& out)
{
    if (settings.选择框_不转换链接直接发 && contains(columns.source, kQqGroupSource)) {
        out.text = columns.text;
        out.status = std::string(kConverted);
        out.ready = true;
        m_deps.log.add("数据类型为【有链文案】但是已经开启【不转换链接】，数据直接发送。");
        return;
    }
    out.status = convertEntry(row, channel, pidText, columns.text, pictures, out.product);
    if (out.status != kConverted) {
        return;
    }
    out.ready = true;
    out.text = out.product.message;
    if (contains(pictures, kNewPicture)) {
        pictures = removeAll(std::move(pictures), kNewPicture);
        m_deps.pool.setPictures(row.id, pictures);
    }
    const bool poster =
        channel == ChannelName::kQq ? settings.选择框_QQ二维码主图 : settings.选择框_微信二维码主图;
    if (poster) {
        if (std::string path = m_deps.pictures.makePoster(out.product); !path.empty()) {
            pictures = std::move(path);
        }
    }
}

EntryPreparation PoolEntryPreparer::prepare(PoolRowRef row, std::string_view channel,
                                            std::string_view pidText)
{
    EntryPreparation out;
    std::optional<PoolRowColumns> columns = m_deps.pool.columns(row.id);
    if (!columns) {
        return out;
    }
    std::string pictures = columns->pictures;
    if (std::optional<std::string> downloaded = downloadColumnPictures(pictures)) {
        pictures = std::move(*downloaded);
        m_deps.pool.setPictures(row.id, pictures);
    }
    if (m_deps.promotion.isOn()) {
        out.activitySuffix = "\r\n" + m_deps.promotion.text() + promotionLine(pidText, channel);
    }
    const auto settings = m_deps.settings.snapshot();
    if (columns->kind != "无链文案") {
        sendLinked(row, channel, pidText, *columns, *settings, pictures, out);
    } else if (settings->选择框_无链接也转发) {
        out.text = columns->text;
        out.status = std::string(kConverted);
        out.ready = true;
        m_deps.log.add("数据类型为【无链文案】并且已经开启【没有链接也转发】，数据直接发送。");
    } else {
        m_deps.log.add("数据类型为【无链文案】但是没有开启【没有链接也转发】，数据直接跳过。");
    }
    if (!out.ready) {
        return out;
    }
    if (channel == ChannelName::kQq && settings->选择框_Q群不发连接) {
        out.text = LinkResolver::stripLinkLines(out.text);
    }
    out.pictureMarkup = imageMarkup(pictures);
    return out;
}

ManualConversion PoolEntryPreparer::prepareManual(std::string_view dealText, std::string_view pictures)
{
    ManualConversion out;
    out.pictures = std::string(pictures);
    m_deps.log.add(std::string(kManualPrefix) + "正在解析数据！");
    const ParsedLinks ids =
        m_deps.links.findProductIds(dealText, LinkResolver::kManualPattern, kManualPrefix);
    if (ids.stopped || ids.landingPageFailed) {
        return out;
    }
    if (ids.itemId.empty()) {
        m_deps.log.add(std::string(kManualPrefix) + "解析数据失败，没有获取到商品ID！");
        return out;
    }
    const auto settings = m_deps.settings.snapshot();
    if (trimmed(out.pictures).empty() && settings->选择框_工具没图自动抓主图) {
        if (const std::string path = saveMainPicture(ids.itemId, "gj-zd-"); !path.empty()) {
            out.pictures = ImageMarkup::markup(path) + "\r\n";
        }
    }
    if (couponExpired(*settings, ids.itemId, ids.activityId, {})) {
        return out;
    }
    out.product.itemId = ids.itemId;
    const auto convertInto = [&](std::string_view channel, const std::string& pidText, std::string& message) {
        message = convertFor(channel, pidText, dealText, ids.itemId, ids.activityId, *settings, out.product);
        return !message.empty();
    };
    if (settings->单选框_人工QQ && !convertInto(ChannelName::kQq, settings->组合框_pidQQ群, out.qqMessage)) {
        return out;
    }
    if (settings->单选框_人工微信 &&
        !convertInto(ChannelName::kWeChat, settings->组合框_pid微信群, out.weChatMessage)) {
        return out;
    }
    if (settings->选择框_工具二维码主图) {
        const fs::path poster = posterPicture(ids.itemId);
        const std::string own = removeAll(removeAll(ImageMarkup::removeMarkers(out.pictures), "\r"), "\n");
        out.product.posterImage =
            settings->选择框_二维码监控数据主图 && !trimmed(out.pictures).empty() ? own : poster.string();
    }
    m_deps.log.add(std::string(kManualPrefix) + "数据处理完成，");
    out.status = std::string(kConverted);
    return out;
}

#include "compose/images/PosterPainter.h"

#include "text/TextUtil.h"

#include <QDir>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

// Resources of a static library must be registered by name, outside any namespace.
static void initPosterResources()
{
    Q_INIT_RESOURCE(poster);
    const QString builtIn = QStringLiteral(":/poster");
    if (!QDir::searchPaths(QStringLiteral("poster")).contains(builtIn)) {
        QDir::addSearchPath(QStringLiteral("poster"), builtIn);
    }
}

namespace {

const QColor kTitleColour(96, 96, 96);
const QColor kLineColour(0, 128, 128);
const QColor kPartialLineColour(255, 128, 0);
const QColor kBandTextColour(236, 236, 236);

// Text positions are the top of the character cell, sizes in points on a 96-dpi surface.
constexpr int kTextLeft = 10;
constexpr int kTitleLeft = 60;
constexpr int kTitleTop = 405;
constexpr int kRecommendationTop = 444;
constexpr int kLineStep = 22;
constexpr int kPriceTop = 518;
constexpr int kCouponTop = 548;
constexpr int kAfterCouponTop = 577;
constexpr int kTitlePoints = 17;
constexpr int kRecommendationPoints = 11;
constexpr int kPricePoints = 13;
constexpr int kBandPoints = 15;
constexpr int kQrLeft = 250;
constexpr int kQrTop = 447;
constexpr int kQrSize = 130;
// The area under the picture: the background's height less its white top.
constexpr int kBelowPicture = 260;
// The baseline below the cell top, in ems, as for the classic CJK screen fonts.
constexpr double kBaselineEms = 0.88;

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int pointsToPixels(int points)
{
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

} // namespace

PosterPainter::PosterPainter(QString fontFamily) : m_fontFamily(std::move(fontFamily))
{
    initResources();
    m_background = QImage(QStringLiteral("poster:background.png")).convertToFormat(QImage::Format_RGB32);
}

void PosterPainter::initResources()
{
    static std::once_flag once;
    std::call_once(once, initPosterResources);
}

PosterLayout PosterPainter::layoutFor(int pictureWidth, int pictureHeight)
{
    PosterLayout layout;
    if (pictureWidth > 0 && pictureHeight > 0) {
        const long long scaled = static_cast<long long>(pictureHeight) * kWidth / pictureWidth;
        layout.pictureHeight = static_cast<int>(std::min<long long>(scaled, kMaxPictureHeight));
    } else {
        layout.pictureHeight = kWidth;
    }
    layout.offset = layout.pictureHeight - kWidth;
    layout.posterWidth = kWidth;
    layout.posterHeight = layout.pictureHeight + kBelowPicture;
    return layout;
}

std::vector<RecommendationLine> PosterPainter::wrapRecommendation(const std::string& text)
{
    const std::vector<std::string> chars = TextUtil::splitChars(text);
    std::vector<RecommendationLine> lines;
    std::size_t used = 0;
    int y = kRecommendationTop;
    while (lines.size() < kMaxFullLines && chars.size() - used >= kCharsPerLine) {
        RecommendationLine line;
        for (std::size_t i = 0; i < kCharsPerLine; ++i) {
            line.text += chars[used + i];
        }
        line.y = y;
        lines.push_back(std::move(line));
        used += kCharsPerLine;
        y += kLineStep;
    }
    if (lines.size() < kMaxFullLines && used < chars.size()) {
        RecommendationLine rest{
            .text = {}, .y = lines.empty() ? kRecommendationTop + kLineStep : y, .partial = true};
        for (std::size_t i = used; i < chars.size(); ++i) {
            rest.text += chars[i];
        }
        lines.push_back(std::move(rest));
    }
    return lines;
}

QImage PosterPainter::paint(const PosterInput& input, const QImage& picture, const QImage& qr) const
{
    const PosterLayout layout = layoutFor(picture.width(), picture.height());
    QImage poster(layout.posterWidth, layout.posterHeight, QImage::Format_RGB32);
    poster.fill(Qt::white);
    QPainter painter(&poster);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, layout.offset), m_background);
    if (picture.isNull()) {
        drawPlaceholder(painter);
    } else {
        // Area-averaged scaling: a plain smooth draw aliases on large downscales.
        const int sourceHeight = static_cast<int>(std::min<long long>(
            picture.height(), static_cast<long long>(layout.pictureHeight) * picture.width() / kWidth));
        const QImage top =
            sourceHeight < picture.height() ? picture.copy(0, 0, picture.width(), sourceHeight) : picture;
        painter.drawImage(QPoint(0, 0), top.scaled(kWidth, layout.pictureHeight, Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation));
    }
    drawTexts(painter, input, layout.offset);
    if (!qr.isNull()) {
        painter.drawImage(QRect(kQrLeft, layout.offset + kQrTop, kQrSize, kQrSize), qr);
    }
    return poster;
}

void PosterPainter::drawText(QPainter& painter, int x, int y, int points, const QColor& colour,
                             const QString& text) const
{
    QFont font(m_fontFamily);
    const int pixels = pointsToPixels(points);
    font.setPixelSize(pixels);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(x, y + kBaselineEms * pixels), text);
}

void PosterPainter::drawTexts(QPainter& painter, const PosterInput& input, int offset) const
{
    drawText(painter, kTitleLeft, offset + kTitleTop, kTitlePoints, kTitleColour, qs(input.title));
    for (const RecommendationLine& line : wrapRecommendation(input.recommendation)) {
        drawText(painter, kTextLeft, offset + line.y, kRecommendationPoints,
                 line.partial ? kPartialLineColour : kLineColour, qs(line.text));
    }
    drawText(painter, kTextLeft, offset + kPriceTop, kPricePoints, kTitleColour,
             QStringLiteral("在售价：") + qs(input.finalPrice) + QStringLiteral("元"));
    drawText(painter, kTextLeft, offset + kCouponTop, kBandPoints, kBandTextColour,
             QStringLiteral("优惠券：") + qs(input.couponAmount) + QStringLiteral("元"));
    drawText(painter, kTextLeft, offset + kAfterCouponTop, kBandPoints, kBandTextColour,
             QStringLiteral("券后价：") + qs(input.priceAfterCoupon) + QStringLiteral("元"));
}

void PosterPainter::drawPlaceholder(QPainter& painter) const
{
    const QRect area(0, 0, kWidth, kWidth);
    painter.fillRect(area, QColor(242, 242, 242));
    QFont font(m_fontFamily);
    font.setPixelSize(pointsToPixels(kTitlePoints));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(180, 180, 180));
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("暂无图片"));
}

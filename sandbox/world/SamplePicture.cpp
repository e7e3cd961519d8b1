#include "world/SamplePicture.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

constexpr int kMargin = 24;
constexpr int kColourTolerance = 24;

QColor colourOf(const SampleDeal& deal)
{
    return QColor::fromRgb(static_cast<QRgb>(deal.colour));
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= kColourTolerance &&
           std::abs(a.green() - b.green()) <= kColourTolerance &&
           std::abs(a.blue() - b.blue()) <= kColourTolerance;
}

} // namespace

std::string SamplePicture::draw(const SampleDeal& deal)
{
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(colourOf(deal));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect card(kMargin, kMargin, kSide - 2 * kMargin, kSide - 2 * kMargin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRoundedRect(card, 18, 18);

    painter.setPen(colourOf(deal).darker(160));
    QFont font = painter.font();
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(card.adjusted(20, 30, -20, -200), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromStdString(deal.item.title));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.drawText(card.adjusted(20, 150, -20, -60), Qt::AlignCenter,
                     QStringLiteral("¥") + QString::fromStdString(deal.item.finalPrice));
    font.setPixelSize(22);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(card.adjusted(20, card.height() - 60, -20, -16), Qt::AlignCenter,
                     deal.hasCoupon()
                         ? QStringLiteral("领券立减 %1 元").arg(QString::fromStdString(deal.couponAmount))
                         : QStringLiteral("沙盒示例商品"));
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

bool SamplePicture::shows(const std::string& path, const SampleDeal& deal)
{
    const QImage image(QString::fromStdString(path));
    if (image.width() != kSide || image.height() != kSide) {
        return false;
    }
    const QColor expected = colourOf(deal);
    for (const QPoint corner :
         {QPoint(2, 2), QPoint(kSide - 3, 2), QPoint(2, kSide - 3), QPoint(kSide - 3, kSide - 3)}) {
        if (!near(image.pixelColor(corner), expected)) {
            return false;
        }
    }
    return true;
}

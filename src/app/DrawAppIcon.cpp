// Draws the program's icon (a white 貂 on a blue tile) at the hicolor theme's usual sizes, as
// resources/icons/hicolor/<size>x<size>/apps/xuediao.png. Run it again after changing the design
// and commit the new pictures.

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString loadFamily(const QString& file, const QString& preferred)
{
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.contains(preferred) || families.isEmpty() ? preferred : families.first();
}

QImage drawIcon(int size, const QString& family)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // Small sizes use the whole square: a margin would cost the glyph its strokes.
    const qreal margin = size >= 48 ? size / 16.0 : 0;
    const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, QColor(0x2b, 0x87, 0xd8));
    gradient.setColorAt(1, QColor(0x1f, 0x6f, 0xb2));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, tile.width() * 0.18, tile.height() * 0.18);

    QFont font(family);
    font.setBold(true);
    font.setPixelSize(qRound(tile.height() * 0.78));
    QPainterPath glyph;
    glyph.addText(0, 0, font, QStringLiteral("貂"));
    const QRectF bounds = glyph.boundingRect();
    glyph.translate(tile.center() - bounds.center());
    p.setBrush(Qt::white);
    p.drawPath(glyph);
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <hicolor folder>\n", argv[0]);
        return 2;
    }
    const QString family = loadFamily(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"),
                                      QStringLiteral("Noto Sans CJK SC"));
    const QDir hicolor(QString::fromLocal8Bit(argv[1]));
    for (const int size : kSizes) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!hicolor.mkpath(folder) ||
            !drawIcon(size, family).save(hicolor.filePath(folder + "/xuediao.png"), "PNG")) {
            std::fprintf(stderr, "cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    return 0;
}

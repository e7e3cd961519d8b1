// Draws the poster background (400 x 660) that resources/poster/background.png holds.
// Run it again after changing the layout and commit the new picture.
//
// The top 400 pixels stay white: the product picture covers them. The poster writes its texts
// over the rest, so the marks here are placed around the text positions the poster uses.

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

const QColor kOrange(255, 80, 0);
const QColor kOrangeLight(255, 128, 16);

QString loadFamily(const QString& file, const QString& preferred)
{
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.contains(preferred) || families.isEmpty() ? preferred : families.first();
}

QFont boldFont(const QString& family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

void drawBadge(QPainter& p, const QString& sans)
{
    const QRectF badge(5, 403, 45, 25);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    p.drawRoundedRect(badge, 4, 4);
    p.setPen(Qt::white);
    p.setFont(boldFont(sans, 15));
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("包邮"));
}

void drawBand(QPainter& p)
{
    QLinearGradient gradient(0, 543, 400, 600);
    gradient.setColorAt(0, kOrangeLight);
    gradient.setColorAt(1, kOrange);
    p.fillRect(QRect(0, 543, 400, 58), gradient);
}

void drawQrFrame(QPainter& p, const QString& sans)
{
    // The corner marks frame the QR code; the white card around them reaches over the band.
    const QRect marks(240, 437, 149, 149);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(marks).adjusted(-5, -5, 5, 3), 6, 6);

    const int arm = 20;
    p.setPen(QPen(kOrange, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const int l = marks.left() + 1, t = marks.top() + 1, r = marks.right() - 1, b = marks.bottom() - 1;
    p.drawPolyline(QPolygon({QPoint(l, t + arm), QPoint(l, t), QPoint(l + arm, t)}));
    p.drawPolyline(QPolygon({QPoint(r - arm, t), QPoint(r, t), QPoint(r, t + arm)}));
    p.drawPolyline(QPolygon({QPoint(l, b - arm), QPoint(l, b), QPoint(l + arm, b)}));
    p.drawPolyline(QPolygon({QPoint(r - arm, b), QPoint(r, b), QPoint(r, b - arm)}));

    p.setPen(Qt::white);
    p.setFont(boldFont(sans, 11));
    p.drawText(QRect(marks.left(), 588, marks.width(), 13), Qt::AlignCenter,
               QStringLiteral("长按识别二维码购买"));
}

void drawSwipeLine(QPainter& p, const QString& serif)
{
    QFont font = boldFont(serif, 25);
    font.setWeight(QFont::Black);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    p.drawText(QRect(0, 603, 400, 57), Qt::AlignCenter, QStringLiteral("←左右滑动可以查看更多商品→"));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    const QString sans = loadFamily(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"),
                                    QStringLiteral("Noto Sans CJK SC"));
    const QString serif = loadFamily(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc"),
                                     QStringLiteral("Noto Serif CJK SC"));

    QImage image(400, 660, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    drawBadge(p, sans);
    p.fillRect(QRect(62, 528, 127, 1), QColor(120, 120, 120));
    drawBand(p);
    drawQrFrame(p, sans);
    drawSwipeLine(p, serif);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}

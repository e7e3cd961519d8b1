#pragma once

#include "compose/images/PosterInput.h"

#include <QImage>
#include <QString>

#include <string>
#include <vector>

// Where the product picture goes: scaled to 400 wide and pictureHeight high; the background is
// drawn offset pixels lower than in its own picture (negative for pictures wider than high).
struct PosterLayout {
    int pictureHeight = 0;
    int offset = 0;
    int posterWidth = 0;
    int posterHeight = 0;
};

// One line of the wrapped recommendation; y is relative to the background's top.
struct RecommendationLine {
    std::string text;
    int y = 0;
    bool partial = false;
};

// Draws price posters: the product picture on top, the background below it, the texts and the
// QR code. Works on a QImage, so any thread may draw; a QGuiApplication must be alive.
class PosterPainter {
public:
    static constexpr int kWidth = 400;
    static constexpr int kBackgroundHeight = 660;
    static constexpr int kCharsPerLine = 13;
    static constexpr int kMaxFullLines = 3;
    // Taller pictures are cut at the bottom rather than making a poster of unbounded height.
    static constexpr int kMaxPictureHeight = 4000;

    // fontFamily: a bold CJK family that the font database knows.
    explicit PosterPainter(QString fontFamily);

    // Registers the built-in background, read as "poster:background.png" after any folder an
    // installed program put first. Done by the constructor; calling it again does nothing.
    static void initResources();

    static PosterLayout layoutFor(int pictureWidth, int pictureHeight);
    static std::vector<RecommendationLine> wrapRecommendation(const std::string& text);

    // A null picture gets a placeholder in a square picture area; a null QR leaves the frame empty.
    QImage paint(const PosterInput& input, const QImage& picture, const QImage& qr) const;

private:
    void drawText(QPainter& painter, int x, int y, int points, const QColor& colour,
                  const QString& text) const;
    void drawTexts(QPainter& painter, const PosterInput& input, int offset) const;
    void drawPlaceholder(QPainter& painter) const;

    QString m_fontFamily;
    QImage m_background;
};

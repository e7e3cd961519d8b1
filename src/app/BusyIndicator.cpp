#include "app/BusyIndicator.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
constexpr int kDots = 12;
constexpr int kFrameMs = 80;
} // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kDots;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = rect().center();
    const double radius = std::min(width(), height()) / 2.0 - 6;
    for (int i = 0; i < kDots; ++i) {
        const double angle = 2 * std::numbers::pi * i / kDots;
        // The newest dot is darkest; the trail fades behind it.
        const int age = (m_step - i + kDots) % kDots;
        QColor colour(31, 111, 178);
        colour.setAlpha(255 - age * 200 / kDots);
        painter.setBrush(colour);
        painter.drawEllipse(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)), 4.5, 4.5);
    }
}

void BusyIndicator::showEvent(QShowEvent*)
{
    m_timer.start(kFrameMs);
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

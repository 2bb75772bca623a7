// The busy indicator of the progress panel: twelve spokes fading behind the leading one.
#include "app/ui/busy_indicator.h"

#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::Highlight);
    for (int i = 0; i < kSpokes; ++i) {
        colour.setAlphaF(1.0 - static_cast<qreal>(i) / kSpokes);
        painter.setPen(QPen(colour, side / 12.0, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(angle_ - i * (360.0 / kSpokes));
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
        painter.restore();
    }
}

void BusyIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId())
        return QWidget::timerEvent(event);
    angle_ = (angle_ + 360 / kSpokes) % 360;
    update();
}

void BusyIndicator::showEvent(QShowEvent*) { timer_.start(kStepMs, this); }

void BusyIndicator::hideEvent(QHideEvent*) { timer_.stop(); }

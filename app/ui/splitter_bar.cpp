// Dragging the bar fixes its panel's size, never below the bar's minimum.
#include "app/ui/splitter_bar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kThickness = 6;
} // namespace

SplitterBar::SplitterBar(Qt::Orientation orientation, QWidget* target, bool targetBefore, int minimum,
                         QWidget* parent)
    : QWidget(parent), orientation_(orientation), target_(target), targetBefore_(targetBefore), minimum_(minimum)
{
    if (orientation_ == Qt::Vertical) {
        setFixedWidth(kThickness);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(kThickness);
        setCursor(Qt::SplitVCursor);
    }
}

int SplitterBar::along(const QPointF& point) const
{
    return static_cast<int>(orientation_ == Qt::Vertical ? point.x() : point.y());
}

void SplitterBar::mousePressEvent(QMouseEvent* event)
{
    pressPosition_ = along(event->globalPosition());
    pressExtent_ = orientation_ == Qt::Vertical ? target_->width() : target_->height();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int moved = along(event->globalPosition()) - pressPosition_;
    const int extent = qMax(minimum_, pressExtent_ + (targetBefore_ ? moved : -moved));
    if (orientation_ == Qt::Vertical)
        target_->setFixedWidth(extent);
    else
        target_->setFixedHeight(extent);
}

void SplitterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor grip = palette().color(QPalette::Mid);
    const QPoint centre = rect().center();
    for (int i = -2; i <= 2; i += 2) {
        const QPoint dot = orientation_ == Qt::Vertical ? centre + QPoint(0, i * 3) : centre + QPoint(i * 3, 0);
        painter.fillRect(QRect(dot, QSize(2, 2)), grip);
    }
}

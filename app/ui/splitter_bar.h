// A thin bar that resizes the panel beside it when dragged, and can be hidden on its own
// (the lists' splitters come and go with the archive contents panel).
#pragma once

#include <QWidget>

class SplitterBar : public QWidget {
    Q_OBJECT
public:
    // Vertical bars resize target's width, horizontal ones its height. A target before the
    // bar grows as the bar moves right or down, one after it shrinks.
    SplitterBar(Qt::Orientation orientation, QWidget* target, bool targetBefore, int minimum, QWidget* parent);

    int minimum() const { return minimum_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int along(const QPointF& point) const;

    Qt::Orientation orientation_;
    QWidget* target_;
    bool targetBefore_;
    int minimum_;
    int pressPosition_ = 0;
    int pressExtent_ = 0;
};

// Pictures are scaled smoothly to the view's size, keeping their proportions.
#include "app/ui/image_view.h"

#include <QPainter>

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers every pixel, background first, so Qt can skip erasing the widget
    // beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void ImageView::clear()
{
    image_ = QImage();
    update();
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (image_.isNull())
        return;
    QSize shown = image_.size();
    // E.g. a 4000 x 3000 picture in an 800 x 400 view scales to 533 x 400, centred with bands of
    // about 133 pixels on each side.
    shown.scale(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), shown);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

// Add, remove and clear symbols: a plus, a minus and a cross on a round badge.
#include "app/ui/button_icons.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawSymbol(ListButtonIcon kind, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor badge = kind == ListButtonIcon::Add      ? QColor(0x2e, 0x8b, 0x57)
                         : kind == ListButtonIcon::Remove ? QColor(0xc0, 0x60, 0x20)
                                                          : QColor(0xb0, 0x30, 0x30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge);
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1.0, side - 1.0));

    const qreal c = side / 2.0;
    const qreal arm = side * 0.26;
    painter.setPen(QPen(Qt::white, side / 8.0, Qt::SolidLine, Qt::RoundCap));
    switch (kind) {
    case ListButtonIcon::Add:
        painter.drawLine(QPointF(c - arm, c), QPointF(c + arm, c));
        painter.drawLine(QPointF(c, c - arm), QPointF(c, c + arm));
        break;
    case ListButtonIcon::Remove:
        painter.drawLine(QPointF(c - arm, c), QPointF(c + arm, c));
        break;
    case ListButtonIcon::Clear:
        painter.drawLine(QPointF(c - arm, c - arm), QPointF(c + arm, c + arm));
        painter.drawLine(QPointF(c - arm, c + arm), QPointF(c + arm, c - arm));
        break;
    }
    return pixmap;
}

const char* themeName(ListButtonIcon kind)
{
    switch (kind) {
    case ListButtonIcon::Add:
        return "list-add";
    case ListButtonIcon::Remove:
        return "list-remove";
    case ListButtonIcon::Clear:
        break;
    }
    return "edit-clear-all";
}

} // namespace

QIcon listButtonIcon(ListButtonIcon kind)
{
    QIcon drawn;
    for (int side : {16, 24, 32})
        drawn.addPixmap(drawSymbol(kind, side));
    return QIcon::fromTheme(QString::fromLatin1(themeName(kind)), drawn);
}

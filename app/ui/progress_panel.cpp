// The progress overlay: a translucent sheet that covers the window, so that only its stop
// button takes input while an operation runs.
#include "app/ui/progress_panel.h"

#include "app/ui/busy_indicator.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFont boldFont(const QWidget* widget, int pointSize = 0)
{
    QFont font = widget->font();
    font.setBold(true);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

} // namespace

TProgressPanel::TProgressPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pProgress"));

    auto* title = new QLabel(QStringLiteral("Processing..."), this);
    title->setObjectName(QStringLiteral("Label2"));
    title->setFont(boldFont(title, 24));
    title->setStyleSheet(QStringLiteral("color: #6b6b6b;"));
    title->setAlignment(Qt::AlignCenter);

    pbProgress_ = new QProgressBar(this);
    pbProgress_->setObjectName(QStringLiteral("pbProgress"));
    pbProgress_->setRange(0, 100);
    pbProgress_->setValue(0);
    pbProgress_->setTextVisible(false);
    pbProgress_->setFixedWidth(420);

    indicator_ = new BusyIndicator(this);
    indicator_->setObjectName(QStringLiteral("AniIndicator1"));

    lblProgress_ = new QLabel(QStringLiteral("Progress description"), this);
    lblProgress_->setObjectName(QStringLiteral("lblProgress"));
    lblProgress_->setFont(boldFont(lblProgress_));
    lblProgress_->setAlignment(Qt::AlignCenter);
    lblProgress_->setWordWrap(true);

    btnStopLongOp_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnStopLongOp_->setObjectName(QStringLiteral("btnStopLongOp"));
    btnStopLongOp_->setFont(boldFont(btnStopLongOp_));
    btnStopLongOp_->setMinimumHeight(36);
    connect(btnStopLongOp_, &QPushButton::clicked, this, &TProgressPanel::stopClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 32, 24, 16);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(pbProgress_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(indicator_, 0, Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(lblProgress_);
    layout->addSpacing(8);
    layout->addWidget(btnStopLongOp_);

    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(kOpacity);
    setGraphicsEffect(opacity);

    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void TProgressPanel::display(const ProgressPanel& panel)
{
    pbProgress_->setValue(panel.position);
    pbProgress_->setVisible(panel.barVisible);
    lblProgress_->setText(QString::fromStdString(panel.label));
    btnStopLongOp_->setText(QString::fromStdString(panel.stopButtonText));
    if (panel.visible && !isVisible()) {
        setGeometry(parentWidget()->rect());
        raise();
        btnStopLongOp_->setFocus();
    }
    setVisible(panel.visible);
}

bool TProgressPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

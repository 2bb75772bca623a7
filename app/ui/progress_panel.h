// The panel laid over the whole window while a long operation runs: title, busy indicator,
// progress bar, a line of text and the stop button. It shows what the driver's progress
// state hands it; the stop button only reports the click.
#pragma once

#include "app/driver/converter_host.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class BusyIndicator;

class TProgressPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kOpacity = 0.88;

    // Covers parent and follows its size.
    explicit TProgressPanel(QWidget* parent);

    void display(const ProgressPanel& panel);

signals:
    void stopClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* lblProgress_;
    QProgressBar* pbProgress_;
    QPushButton* btnStopLongOp_;
    BusyIndicator* indicator_;
};

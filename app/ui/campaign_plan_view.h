// The registered campaign seen from above, north (the campaign's y) up: the stations' thinned
// points in grey, each placed station as a disc with its name and a line towards its heading,
// and the pairs linked in a colour from green (no residual) to red (a centimetre and more),
// refused pairs dashed. A click on a station selects it.
#pragma once

#include "registration/registration.h"

#include <QWidget>

#include <optional>

class CampaignPlanView : public QWidget {
    Q_OBJECT
public:
    explicit CampaignPlanView(QWidget* parent = nullptr);

    void setCampaign(const registration::CampaignResult& campaign);
    void clear();

    // Where the station's disc is drawn (widget pixels); none for a station not placed.
    std::optional<QPointF> markerPosition(int station) const;
    // The placed station whose disc is nearest to point, within a few pixels; -1 for none.
    int stationAt(const QPointF& point) const;
    int selectedStation() const { return selected_; }
    void selectStation(int station);

    QSize sizeHint() const override { return {480, 360}; }

signals:
    void stationSelected(int station);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Campaign metres to widget pixels, the whole plan fitted inside the margin.
    QPointF toWidget(double x, double y) const;
    bool placed(int station) const;

    registration::CampaignResult campaign_;
    double lowX_ = 0, lowY_ = 0, extentX_ = 1, extentY_ = 1;
    int selected_ = -1;
};

// A pair's link colour by its RMS residual: green at none to red at a centimetre and more.
QColor residualColour(double rmsM);

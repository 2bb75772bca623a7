// The registered campaign seen from above, north (the campaign's y) up: the stations' thinned
// points in grey, each placed station as a disc with its name and a line towards its heading,
// and the pairs linked in a colour from green (no residual) to red (a centimetre and more),
// refused pairs dashed. A click on a station selects it. A refused station can be placed by hand:
// its disc and points drawn in orange where it is put, moved by dragging it and turned by dragging
// with the right button (or Shift), so that its walls meet the others' as a start for registering.
#pragma once

#include "registration/registration.h"

#include <QWidget>

#include <optional>
#include <vector>

class CampaignPlanView : public QWidget {
    Q_OBJECT
public:
    explicit CampaignPlanView(QWidget* parent = nullptr);

    void setCampaign(const registration::CampaignResult& campaign);
    void clear();

    // A refused station put on the plan by hand, in the plan's middle, heading east; false for a
    // station registered, already placed, or not there.
    bool placeByHand(int station);
    void setHandPose(int station, const Eigen::Matrix4d& pose);
    // Where a refused station was put by hand; none when it was not.
    std::optional<Eigen::Matrix4d> handPose(int station) const;

    // Where the station's disc is drawn (widget pixels); none for a station neither registered
    // nor placed by hand.
    std::optional<QPointF> markerPosition(int station) const;
    // Campaign metres to widget pixels, the whole plan fitted inside the margin, and back.
    QPointF toWidget(double x, double y) const;
    Eigen::Vector2d toPlan(const QPointF& point) const;
    // The placed station whose disc is nearest to point, within a few pixels; -1 for none.
    int stationAt(const QPointF& point) const;
    int selectedStation() const { return selected_; }
    void selectStation(int station);

    QSize sizeHint() const override { return {480, 360}; }

signals:
    void stationSelected(int station);
    // A station placed by hand was put or moved.
    void handPoseChanged(int station);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool placed(int station) const;
    void drawHandPlaced(QPainter& painter) const;

    registration::CampaignResult campaign_;
    std::vector<std::optional<Eigen::Matrix4d>> handPoses_;
    double lowX_ = 0, lowY_ = 0, extentX_ = 1, extentY_ = 1;
    int selected_ = -1;
    enum class Drag { None, Move, Turn };
    Drag drag_ = Drag::None;
    QPointF dragFrom_;
};

// A pair's link colour by its RMS residual: green at none to red at a centimetre and more.
QColor residualColour(double rmsM);

// Drawing the campaign's plan with QPainter, fitted to the widget.
#include "app/ui/campaign_plan_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pixels left free around the fitted plan on every side.
constexpr double kMargin = 36;
constexpr double kDiscRadius = 6;
constexpr double kHeadingLength = 20;
// A click picks a disc only within this many pixels of its centre.
constexpr double kPickRadius = 12;
// The residual at which a link turns fully red: one centimetre.
constexpr double kFullResidualM = 0.01;
// Turning a station placed by hand: degrees per pixel dragged across.
constexpr double kTurnDegreesPerPixel = 0.5;
// Points drawn of a station placed by hand.
constexpr size_t kHandPlacedPoints = 20000;
const QColor kHandPlacedColour(235, 130, 20);

using registration::StationStatus;

} // namespace

QColor residualColour(double rmsM)
{
    // Example: 5 mm gives t = 0.5 and the colour (140, 105, 40); 0 gives (40, 180, 40); 1 cm or
    // more gives (240, 30, 40).
    const double t = std::clamp(rmsM / kFullResidualM, 0.0, 1.0);
    return QColor(int(40 + 200 * t), int(180 - 150 * t), 40);
}

CampaignPlanView::CampaignPlanView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("campaignPlan"));
    setMinimumSize(200, 150);
    setFocusPolicy(Qt::ClickFocus);
}

void CampaignPlanView::setCampaign(const registration::CampaignResult& campaign)
{
    campaign_ = campaign;
    // One empty hand pose per station, so placements made for an earlier campaign never carry
    // over. Any drag in progress is dropped as well.
    handPoses_.assign(campaign_.stations.size(), std::nullopt);
    selected_ = -1;
    drag_ = Drag::None;
    // The box spans the plan points and the registered stations only. If neither exists, low stays
    // above high and the box collapses to the origin.
    double low[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double high[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    const auto include = [&](double x, double y) {
        low[0] = std::min(low[0], x), low[1] = std::min(low[1], y);
        high[0] = std::max(high[0], x), high[1] = std::max(high[1], y);
    };
    for (const Eigen::Vector3f& p : campaign_.planPoints)
        include(p.x(), p.y());
    for (int i = 0; i < int(campaign_.stations.size()); ++i)
        if (placed(i))
            include(campaign_.stations[size_t(i)].positionM.x(), campaign_.stations[size_t(i)].positionM.y());
    if (low[0] > high[0]) {
        low[0] = low[1] = high[0] = high[1] = 0;
    }
    lowX_ = low[0];
    lowY_ = low[1];
    // At least 1 m along each axis, so a single point or a flat row of points does not divide by
    // zero in fitPlan. Example: all points at x = 5 give lowX 5 and extentX 1.
    extentX_ = std::max(high[0] - low[0], 1.0);
    extentY_ = std::max(high[1] - low[1], 1.0);
    update();
}

void CampaignPlanView::clear() { setCampaign({}); }

bool CampaignPlanView::placed(int station) const
{
    return station >= 0 && station < int(campaign_.stations.size()) &&
           campaign_.stations[size_t(station)].status == StationStatus::Registered;
}

bool CampaignPlanView::placeByHand(int station)
{
    if (station < 0 || station >= int(campaign_.stations.size()) || placed(station) || handPose(station))
        return false;
    // The identity rotation heads along +x. The position is the middle of the plan's box, with z
    // left at 0.
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose(0, 3) = lowX_ + extentX_ / 2;
    pose(1, 3) = lowY_ + extentY_ / 2;
    setHandPose(station, pose);
    return true;
}

void CampaignPlanView::setHandPose(int station, const Eigen::Matrix4d& pose)
{
    // Registered stations never get a hand pose. Every accepted pose asks for a repaint and emits
    // handPoseChanged.
    if (station < 0 || station >= int(handPoses_.size()) || placed(station))
        return;
    handPoses_[size_t(station)] = pose;
    update();
    emit handPoseChanged(station);
}

std::optional<Eigen::Matrix4d> CampaignPlanView::handPose(int station) const
{
    if (station < 0 || station >= int(handPoses_.size()))
        return std::nullopt;
    return handPoses_[size_t(station)];
}

namespace {

// One scale for both axes, the plan centred in the room the margin leaves.
struct PlanFit {
    double scale, left, top;
};

PlanFit fitPlan(const QWidget& widget, double extentX, double extentY)
{
    // Example: a 480×360 widget leaves 408×288 pixels. Extents of 20×10 m give a scale of
    // min(20.4, 28.8) = 20.4 px/m, so left = 36 and top = 36 + (288 − 204)/2 = 78.
    const double width = std::max(double(widget.width()) - 2 * kMargin, 1.0);
    const double height = std::max(double(widget.height()) - 2 * kMargin, 1.0);
    const double scale = std::min(width / extentX, height / extentY);
    return {scale, kMargin + (width - extentX * scale) / 2, kMargin + (height - extentY * scale) / 2};
}

} // namespace

QPointF CampaignPlanView::toWidget(double x, double y) const
{
    const PlanFit fit = fitPlan(*this, extentX_, extentY_);
    // y is flipped, so a larger campaign y lies higher on screen. toPlan undoes this exactly.
    return {fit.left + (x - lowX_) * fit.scale, fit.top + (extentY_ - (y - lowY_)) * fit.scale};
}

Eigen::Vector2d CampaignPlanView::toPlan(const QPointF& point) const
{
    const PlanFit fit = fitPlan(*this, extentX_, extentY_);
    return {lowX_ + (point.x() - fit.left) / fit.scale, lowY_ + extentY_ - (point.y() - fit.top) / fit.scale};
}

std::optional<QPointF> CampaignPlanView::markerPosition(int station) const
{
    // Registered stations use their registered position, hand-placed ones their pose's
    // translation, and all others get nothing.
    if (placed(station)) {
        const Eigen::Vector3d& p = campaign_.stations[size_t(station)].positionM;
        return toWidget(p.x(), p.y());
    }
    const std::optional<Eigen::Matrix4d> pose = handPose(station);
    if (!pose)
        return std::nullopt;
    return toWidget((*pose)(0, 3), (*pose)(1, 3));
}

int CampaignPlanView::stationAt(const QPointF& point) const
{
    int nearest = -1;
    // The search starts at the pick radius, so farther discs never match. With <=, a later station
    // wins a tie. Hand-placed discs can be picked too.
    double nearestDistance = kPickRadius;
    for (int i = 0; i < int(campaign_.stations.size()); ++i) {
        if (const std::optional<QPointF> marker = markerPosition(i)) {
            const double distance = std::hypot(marker->x() - point.x(), marker->y() - point.y());
            if (distance <= nearestDistance) {
                nearest = i;
                nearestDistance = distance;
            }
        }
    }
    return nearest;
}

void CampaignPlanView::selectStation(int station)
{
    // An out-of-range index becomes -1. Nothing is emitted here, so the tables can drive this
    // without an echo.
    selected_ = station >= 0 && station < int(campaign_.stations.size()) ? station : -1;
    update();
}

void CampaignPlanView::mousePressEvent(QMouseEvent* event)
{
    // Any click selects the nearest station, or clears the selection, and reports it. A drag
    // starts only on a hand-placed station.
    const int station = stationAt(event->position());
    selectStation(station);
    emit stationSelected(station);
    drag_ = Drag::None;
    if (handPose(station)) {
        const bool turn = event->button() == Qt::RightButton || event->modifiers().testFlag(Qt::ShiftModifier);
        drag_ = turn ? Drag::Turn : Drag::Move;
        dragFrom_ = event->position();
    }
}

void CampaignPlanView::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Eigen::Matrix4d> pose = handPose(selected_);
    // A move without a drag, or after the selected station lost its hand pose, does nothing.
    if (drag_ == Drag::None || !pose)
        return;
    Eigen::Matrix4d moved = *pose;
    if (drag_ == Drag::Move) {
        // The difference of two plan points gives the move in metres at any zoom, with the y flip
        // handled by toPlan.
        const Eigen::Vector2d by = toPlan(event->position()) - toPlan(dragFrom_);
        moved(0, 3) += by.x();
        moved(1, 3) += by.y();
    } else {
        // Dragging to the right turns clockwise, as the plan is seen from above.
        const double angle = -(event->position().x() - dragFrom_.x()) * kTurnDegreesPerPixel * M_PI / 180.0;
        moved.topLeftCorner<3, 3>() =
            Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()).toRotationMatrix() * pose->topLeftCorner<3, 3>();
    }
    // Each move is measured from the previous one, not from the press.
    dragFrom_ = event->position();
    setHandPose(selected_, moved);
}

void CampaignPlanView::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

void CampaignPlanView::drawHandPlaced(QPainter& painter) const
{
    painter.setPen(kHandPlacedColour);
    for (size_t i = 0; i < handPoses_.size() && i < campaign_.stationPoints.size(); ++i) {
        if (!handPoses_[i])
            continue;
        const std::vector<Eigen::Vector3f>& own = campaign_.stationPoints[i];
        const Eigen::Matrix4f pose = handPoses_[i]->cast<float>();
        // Example: 50 000 points give a stride of 2 and 25 000 drawn. Fewer than 40 000 points are
        // all drawn.
        const size_t stride = std::max<size_t>(1, own.size() / kHandPlacedPoints);
        QPolygonF points;
        for (size_t k = 0; k < own.size(); k += stride) {
            // The same transform as the 3D view's: rotate the levelled points, then translate
            // them.
            const Eigen::Vector3f p = pose.topLeftCorner<3, 3>() * own[k] + pose.topRightCorner<3, 1>();
            points.append(toWidget(p.x(), p.y()));
        }
        painter.drawPoints(points);
    }
}

void CampaignPlanView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // An empty campaign leaves only the white background.
    if (campaign_.stations.empty())
        return;

    painter.setPen(QColor(150, 150, 150));
    QPolygonF points;
    points.reserve(qsizetype(campaign_.planPoints.size()));
    for (const Eigen::Vector3f& p : campaign_.planPoints)
        points.append(toWidget(p.x(), p.y()));
    painter.drawPoints(points);
    // Hand-placed points are drawn over the grey plan and under the links and discs.
    drawHandPlaced(painter);

    painter.setRenderHint(QPainter::Antialiasing);
    for (const registration::PairResult& pair : campaign_.pairs) {
        const std::optional<QPointF> a = markerPosition(pair.first), b = markerPosition(pair.second);
        // A link is drawn only when both of its ends have a disc. Out-of-range indices have none.
        if (!a || !b)
            continue;
        // Accepted pairs are thick and coloured by residual; refused pairs are thin, grey and
        // dashed.
        QPen pen(pair.accepted ? residualColour(pair.rmsM) : QColor(120, 120, 120), pair.accepted ? 2.5 : 1.5);
        if (!pair.accepted)
            pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(*a, *b);
    }

    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i < int(campaign_.stations.size()); ++i) {
        const std::optional<QPointF> at = markerPosition(i);
        if (!at)
            continue;
        const registration::StationResult& station = campaign_.stations[size_t(i)];
        // Counter-clockwise from the campaign's x seen from above; the widget's y points down.
        const std::optional<Eigen::Matrix4d> hand = handPose(i);
        // A hand-placed station's heading is read from the first column of its rotation, i.e.
        // where its x axis points. Otherwise the registered heading in degrees is used.
        const double heading = hand ? std::atan2((*hand)(1, 0), (*hand)(0, 0)) : station.headingDeg * M_PI / 180.0;
        const QPointF towards = *at + QPointF(std::cos(heading), -std::sin(heading)) * kHeadingLength;
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(*at, towards);
        const bool selected = i == selected_;
        painter.setPen(selected ? QPen(QColor(20, 90, 220), 3) : QPen(Qt::black, 1));
        // Registered discs are red and hand-placed discs orange. The selected disc gets a blue
        // outline and a radius 2 px larger.
        painter.setBrush(placed(i) ? QColor(220, 30, 30) : kHandPlacedColour);
        const double radius = selected ? kDiscRadius + 2 : kDiscRadius;
        painter.drawEllipse(*at, radius, radius);
        painter.setPen(Qt::black);
        painter.drawText(*at + QPointF(kDiscRadius + 4, -kDiscRadius - 2), QString::fromStdString(station.name));
    }
}

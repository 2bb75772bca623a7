// Drawing the campaign's plan with QPainter, fitted to the widget.
#include "app/ui/campaign_plan_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kMargin = 36;
constexpr double kDiscRadius = 6;
constexpr double kHeadingLength = 20;
constexpr double kPickRadius = 12;
constexpr double kFullResidualM = 0.01;

using registration::StationStatus;

} // namespace

QColor residualColour(double rmsM)
{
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
    selected_ = -1;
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

QPointF CampaignPlanView::toWidget(double x, double y) const
{
    // One scale for both axes, the plan centred in the room the margin leaves.
    const double width = std::max(double(this->width()) - 2 * kMargin, 1.0);
    const double height = std::max(double(this->height()) - 2 * kMargin, 1.0);
    const double scale = std::min(width / extentX_, height / extentY_);
    const double left = kMargin + (width - extentX_ * scale) / 2;
    const double top = kMargin + (height - extentY_ * scale) / 2;
    return {left + (x - lowX_) * scale, top + (extentY_ - (y - lowY_)) * scale};
}

std::optional<QPointF> CampaignPlanView::markerPosition(int station) const
{
    if (!placed(station))
        return std::nullopt;
    const Eigen::Vector3d& p = campaign_.stations[size_t(station)].positionM;
    return toWidget(p.x(), p.y());
}

int CampaignPlanView::stationAt(const QPointF& point) const
{
    int nearest = -1;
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
    selected_ = station >= 0 && station < int(campaign_.stations.size()) ? station : -1;
    update();
}

void CampaignPlanView::mousePressEvent(QMouseEvent* event)
{
    const int station = stationAt(event->position());
    selectStation(station);
    emit stationSelected(station);
}

void CampaignPlanView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (campaign_.stations.empty())
        return;

    painter.setPen(QColor(150, 150, 150));
    QPolygonF points;
    points.reserve(qsizetype(campaign_.planPoints.size()));
    for (const Eigen::Vector3f& p : campaign_.planPoints)
        points.append(toWidget(p.x(), p.y()));
    painter.drawPoints(points);

    painter.setRenderHint(QPainter::Antialiasing);
    for (const registration::PairResult& pair : campaign_.pairs) {
        const std::optional<QPointF> a = markerPosition(pair.first), b = markerPosition(pair.second);
        if (!a || !b)
            continue;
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
        const double heading = station.headingDeg * M_PI / 180.0;
        const QPointF towards = *at + QPointF(std::cos(heading), -std::sin(heading)) * kHeadingLength;
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(*at, towards);
        const bool selected = i == selected_;
        painter.setPen(selected ? QPen(QColor(20, 90, 220), 3) : QPen(Qt::black, 1));
        painter.setBrush(QColor(220, 30, 30));
        const double radius = selected ? kDiscRadius + 2 : kDiscRadius;
        painter.drawEllipse(*at, radius, radius);
        painter.setPen(Qt::black);
        painter.drawText(*at + QPointF(kDiscRadius + 4, -kDiscRadius - 2), QString::fromStdString(station.name));
    }
}

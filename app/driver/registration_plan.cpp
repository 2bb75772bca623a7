// Drawing the plan into an RGB raster, north (campaign y) up.
#include "app/driver/registration_plan.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 40;
constexpr int kDiscRadius = 7;
constexpr int kHeadingLength = 22;

class Canvas {
public:
    Canvas(int width, int height) { image_ = {width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3, 255)}; }

    void put(int x, int y, const uint8_t (&rgb)[3])
    {
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height)
            return;
        uint8_t* p = &image_.pixels[(size_t(y) * size_t(image_.width) + size_t(x)) * 3];
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2];
    }
    void line(double x0, double y0, double x1, double y1, const uint8_t (&rgb)[3])
    {
        const int steps = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            put(int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), rgb);
        }
    }
    void disc(double cx, double cy, int radius, const uint8_t (&rgb)[3])
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy <= radius * radius)
                    put(int(std::lround(cx)) + dx, int(std::lround(cy)) + dy, rgb);
    }
    platform::RgbImage take() { return std::move(image_); }

private:
    platform::RgbImage image_;
};

} // namespace

platform::RgbImage drawRegistrationPlan(const registration::CampaignResult& result, int width)
{
    using registration::StationStatus;
    Eigen::Vector2d low(1e300, 1e300), high(-1e300, -1e300);
    const auto include = [&](const Eigen::Vector2d& p) {
        low = low.cwiseMin(p);
        high = high.cwiseMax(p);
    };
    for (const Eigen::Vector3f& p : result.planPoints)
        include(p.head<2>().cast<double>());
    for (const registration::StationResult& s : result.stations)
        if (s.status == StationStatus::Registered)
            include(s.positionM.head<2>());
    if (!(low.x() <= high.x()))
        low = high = Eigen::Vector2d::Zero();
    const double extentX = std::max(high.x() - low.x(), 1.0), extentY = std::max(high.y() - low.y(), 1.0);
    const double scale = double(width - 2 * kMargin) / extentX;
    const int height = std::clamp(int(extentY * scale) + 2 * kMargin, 2 * kMargin + 1, 4 * width);
    Canvas canvas(width, height);
    const auto at = [&](const Eigen::Vector2d& p) {
        return Eigen::Vector2d(kMargin + (p.x() - low.x()) * scale, height - kMargin - (p.y() - low.y()) * scale);
    };
    const uint8_t grey[3] = {150, 150, 150};
    for (const Eigen::Vector3f& p : result.planPoints) {
        const Eigen::Vector2d q = at(p.head<2>().cast<double>());
        canvas.put(int(q.x()), int(q.y()), grey);
    }
    for (const registration::PairResult& pair : result.pairs) {
        const auto& a = result.stations[size_t(pair.first)];
        const auto& b = result.stations[size_t(pair.second)];
        if (!pair.accepted || a.status != StationStatus::Registered || b.status != StationStatus::Registered)
            continue;
        // Green at no residual to red at a centimetre.
        const double t = std::clamp(pair.rmsM / 0.01, 0.0, 1.0);
        const uint8_t colour[3] = {uint8_t(40 + 200 * t), uint8_t(180 - 150 * t), 40};
        const Eigen::Vector2d p = at(a.positionM.head<2>()), q = at(b.positionM.head<2>());
        canvas.line(p.x(), p.y(), q.x(), q.y(), colour);
    }
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t red[3] = {kPlanStationColour[0], kPlanStationColour[1], kPlanStationColour[2]};
    for (const registration::StationResult& s : result.stations) {
        if (s.status != StationStatus::Registered)
            continue;
        const Eigen::Vector2d p = at(s.positionM.head<2>());
        const double heading = s.headingDeg * 3.14159265358979 / 180.0;
        canvas.line(p.x(), p.y(), p.x() + kHeadingLength * std::cos(heading), p.y() - kHeadingLength * std::sin(heading),
                    black);
        canvas.disc(p.x(), p.y(), kDiscRadius, red);
    }
    return canvas.take();
}

// Campaign registration on a synthetic site campaign (6 stations of about 1 M points, 2 mm range
// noise, random headings and tilts): the driver's run as qrlconvert --register runs it, split
// into reading the stations (raw scan to levelled grid, the baseline of the same run) and
// registering them, the peak memory, and every station's position and heading error against
// the placement's truth. QRL_BENCH_REGISTER_STATIONS, _COLUMNS and _POINTS change the sizes.
#include "app/driver/campaign_registration.h"
#include "bench/bench_support.h"
#include "tools/q4sim/lib/campaign.h"
#include "tools/q4sim/lib/raw_scan_writer.h"

#include <sys/resource.h>

#include <cmath>
#include <numbers>

namespace {

Eigen::Matrix4d truthPose(const q4sim::Pose& pose)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(pose.heading, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    m.topRightCorner<3, 1>() = Eigen::Vector3d(pose.position.x, pose.position.y, pose.position.z);
    return m;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main()
{
    q4sim::CampaignSettings settings;
    settings.sceneKind = q4sim::SceneKind::site;
    settings.stations = int32_t(bench::environmentNumber("QRL_BENCH_REGISTER_STATIONS", 6));
    settings.seed = 24;
    settings.station.scan.scene = q4sim::makeScene(settings.sceneKind);
    settings.station.scan.columns = int32_t(bench::environmentNumber("QRL_BENCH_REGISTER_COLUMNS", 2000));
    settings.station.scan.pointsPerColumn = int32_t(bench::environmentNumber("QRL_BENCH_REGISTER_POINTS", 500));
    settings.station.scan.rangeNoise = 0.002;
    const bench::ScratchFolder folder;
    const std::string campaignFolder = folder.file("campaign");
    std::string error;
    if (q4sim::writeCampaign(settings, campaignFolder, error) != q4sim::kWritten) {
        std::fprintf(stderr, "bench_register: the campaign cannot be written: %s\n", error.c_str());
        return 1;
    }
    std::vector<q4sim::PlacedStation> truth;
    if (const char* why = q4sim::placeStations(settings, settings.station.scan.scene, truth)) {
        std::fprintf(stderr, "bench_register: %s\n", why);
        return 1;
    }
    CampaignRegistrationRequest request;
    for (const q4sim::PlacedStation& station : truth)
        request.archives.push_back(campaignFolder + "/" + station.name + ".q4a");
    request.outputFolder = campaignFolder;

    platform::Workers workers(platform::configuredThreads());
    std::printf("%d stations of %d x %d measures, 2 mm range noise, %d threads\n", settings.stations,
                settings.station.scan.columns, settings.station.scan.pointsPerColumn, workers.threads());
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point registering = start;
    const CampaignRegistrationRun run =
        runCampaignRegistration(workers, request, [&](const CampaignRegistrationProgress& progress) {
            if (progress.step != CampaignRegistrationProgress::Step::Reading && registering == start)
                registering = Clock::now();
            return true;
        });
    const Clock::time_point end = Clock::now();
    const double reading = std::chrono::duration<double>(registering - start).count();
    const double registeringSeconds = std::chrono::duration<double>(end - registering).count();
    std::printf("reading the stations (raw scan to levelled grid): %.2f s\n", reading);
    std::printf("registering them: %.2f s (%.2f x the reading)\n", registeringSeconds,
                reading > 0 ? registeringSeconds / reading : 0.0);
    std::printf("peak memory: %.0f MB\n", peakMegabytes());

    int failed = 0;
    double worstPosition = 0, worstHeading = 0;
    const Eigen::Matrix4d reference = truthPose(truth[0].pose);
    for (size_t i = 0; i < run.result.stations.size(); ++i) {
        const registration::StationResult& station = run.result.stations[i];
        if (station.status != registration::StationStatus::Registered) {
            std::printf("%s: refused: %s\n", station.name.c_str(), station.reason.c_str());
            ++failed;
            continue;
        }
        const Eigen::Matrix4d expected = reference.inverse() * truthPose(truth[i].pose);
        const double position = (station.pose.topRightCorner<3, 1>() - expected.topRightCorner<3, 1>()).norm();
        double heading = std::abs(station.headingDeg - registration::headingOf(expected));
        heading = std::min(heading, 360.0 - heading);
        worstPosition = std::max(worstPosition, position);
        worstHeading = std::max(worstHeading, heading);
        std::printf("%s: position error %.2f mm, heading error %.4f degrees\n", station.name.c_str(), position * 1000,
                    heading);
    }
    std::printf("worst: %.2f mm and %.4f degrees (goal: 2 mm and 0.005 degrees)\n", worstPosition * 1000, worstHeading);
    return failed == 0 && run.leftOut.empty() ? 0 : 1;
}

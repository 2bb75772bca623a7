// The station view built from a synthetic station through the real point cloud library: the
// panorama shows the colour of the room's surfaces where they are, grey from intensity without
// pictures, the 3D points match the panorama, the facts match the station, and a stop ends it.
#include "app/driver/station_view.h"

#include "recording_host.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"
#include "tools/q4sim/lib/raw_scan_writer.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

namespace {

q4sim::StationSettings roomStation()
{
    q4sim::StationSettings station;
    station.scan.columns = 180;
    station.scan.pointsPerColumn = 90;
    station.scan.passes = 2;
    // Eight pictures per camera cover every wall.
    station.pictures.perCamera = 8;
    station.pictures.width = 320;
    station.pictures.height = 240;
    return station;
}

struct Built {
    int result = 0;
    StationView view;
    RecordingHost host;
};

void build(const q4sim::StationSettings& station, Built& built, int stopAfterEventRounds = -1)
{
    testing_support::TempDir folder;
    const std::string archive = folder.file(station.name + ".q4a");
    ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), q4sim::kWritten);
    ConverterState state;
    built.host.stopAfterEventRounds = stopAfterEventRounds;
    ProgressState progress(state, built.host);
    built.result = buildStationView(testing_support::twoWorkers(), archive, progress, qrlNuboAllocIntf, built.view);
    EXPECT_EQ(progress.depth(), 0);
}

// Every point lying on a surface of the room, with the panorama pixel it was drawn into.
struct SurfacePixel {
    int surface;
    const uint8_t* pixel;
};

std::vector<SurfacePixel> surfacePixels(const q4sim::StationSettings& station, const StationView& view)
{
    std::vector<SurfacePixel> found;
    for (const StationPoint& p : view.points) {
        const int surface = station.scan.scene.surfaceAt(station.scan.pose.toRoom({p.x, p.y, p.z}), 0.02);
        if (surface != q4sim::kNoSurface && p.cell < view.panorama.pixels.size() / 3)
            found.push_back({surface, &view.panorama.pixels[size_t(p.cell) * 3]});
    }
    return found;
}

TEST(StationView, PanoramaShowsTheColourOfEachSurfaceWhereItIs)
{
    const q4sim::StationSettings station = roomStation();
    Built built;
    build(station, built);
    ASSERT_EQ(built.result, kStationViewOk);
    EXPECT_TRUE(built.view.coloured);
    // One cell in four: every second of 90 grid columns (180 records of two passes) and every
    // second of their 180 rows.
    EXPECT_EQ(built.view.panorama.width, 45);
    EXPECT_EQ(built.view.panorama.height, 90);

    const std::vector<SurfacePixel> pixels = surfacePixels(station, built.view);
    ASSERT_GT(pixels.size(), 3000u);
    std::map<int, std::pair<size_t, size_t>> perSurface;  // matching, all
    for (const SurfacePixel& p : pixels) {
        const q4sim::Rgb expected = station.scan.scene.colour(p.surface);
        auto& [matching, all] = perSurface[p.surface];
        ++all;
        matching += std::abs(p.pixel[0] - expected.r) <= 12 && std::abs(p.pixel[1] - expected.g) <= 12 &&
                    std::abs(p.pixel[2] - expected.b) <= 12;
    }
    // The room's six faces at least, each in its own colour.
    EXPECT_GE(perSurface.size(), 6u);
    for (const auto& [surface, counts] : perSurface) {
        if (counts.second >= 50) {
            EXPECT_GT(counts.first, counts.second * 9 / 10) << "surface " << surface;
        }
    }
}

TEST(StationView, PanoramaColumnsFollowTheTurnAndRowsTheProfile)
{
    Built built;
    build(roomStation(), built);
    ASSERT_EQ(built.result, kStationViewOk);
    const int width = built.view.panorama.width;
    // Per panorama column: the points' azimuths agree; down the column their elevation falls.
    std::map<int, std::vector<const StationPoint*>> columns;
    for (const StationPoint& p : built.view.points)
        columns[int(p.cell) % width].push_back(&p);
    ASSERT_GT(columns.size(), size_t(width) * 9 / 10);
    const auto azimuth = [](const StationPoint* p) { return std::atan2(p->y, p->x) * 180 / std::numbers::pi; };
    const auto elevation = [](const StationPoint* p) { return std::atan2(p->z, std::hypot(p->x, p->y)) * 180 / std::numbers::pi; };
    std::vector<double> firstAzimuths;
    for (const auto& [column, points] : columns) {
        ASSERT_GT(points.size(), 10u) << column;
        for (const StationPoint* p : points) {
            double difference = std::fabs(azimuth(p) - azimuth(points.front()));
            difference = std::min(difference, 360 - difference);
            // Near the zenith and nadir the azimuth is ill-defined.
            if (std::fabs(elevation(p)) < 60) {
                ASSERT_LT(difference, 5.0) << "column " << column;
            }
        }
        EXPECT_GT(elevation(points.front()), elevation(points.back())) << "column " << column;
        firstAzimuths.push_back(azimuth(points[points.size() / 2]));
    }
    // Along the panorama the azimuth turns through the whole circle in even steps.
    int turns = 0;
    for (size_t i = 1; i < firstAzimuths.size(); ++i) {
        double step = firstAzimuths[i] - firstAzimuths[i - 1];
        step -= 360 * std::round(step / 360);
        EXPECT_LT(std::fabs(step), 20.0) << i;
        turns += std::fabs(step) < 20.0;
    }
    EXPECT_GT(turns, width * 8 / 10);
}

TEST(StationView, WithoutPicturesThePanoramaIsShadedByIntensity)
{
    q4sim::StationSettings station = roomStation();
    station.pictures.perCamera = 0;
    Built built;
    build(station, built);
    ASSERT_EQ(built.result, kStationViewOk);
    EXPECT_FALSE(built.view.coloured);
    ASSERT_FALSE(built.view.points.empty());
    std::map<int, int> greys;
    for (const StationPoint& p : built.view.points) {
        EXPECT_TRUE(p.r == p.g && p.g == p.b) << int(p.r) << " " << int(p.g) << " " << int(p.b);
        ++greys[p.r];
    }
    // The room's surfaces reflect differently, so the shading is not one flat grey.
    EXPECT_GT(greys.size(), 3u);
}

TEST(StationView, FactsMatchTheStation)
{
    q4sim::StationSettings station = roomStation();
    station.name = "Hall07";
    station.scan.serialNumber = "Q410PS312345";
    station.scan.gps = {true, 47.5, 8.25, 512.5};
    station.scan.pose.tilted = true;
    station.scan.pose.aboutX = 0.5 * std::numbers::pi / 180;
    station.scan.pose.aboutY = -0.25 * std::numbers::pi / 180;
    Built built;
    build(station, built);
    ASSERT_EQ(built.result, kStationViewOk);

    std::map<std::string, std::string> facts;
    for (const auto& [label, value] : stationFactLines(built.view.facts))
        facts[label] = value;
    EXPECT_EQ(facts["Station"], "Hall07");
    EXPECT_EQ(facts["Scanner serial"], "Q410PS312345");
    EXPECT_EQ(facts["Columns \u00d7 rows"], "90 \u00d7 180");
    EXPECT_EQ(facts["GPS position"], "47.500000\u00b0, 8.250000\u00b0, 512.50 m");
    EXPECT_EQ(facts["Tilt"], "0.500\u00b0 about X, -0.250\u00b0 about Y");
    EXPECT_EQ(facts["Date"], "2026-01-01 00:00 UTC");
    EXPECT_EQ(facts["Cameras"], "U, D");
    EXPECT_EQ(facts["Pictures"], "16");
    EXPECT_EQ(facts["Scan mode"].rfind("6", 0), 0u) << facts["Scan mode"];
    // Every valid point of the full grid; the view keeps about a quarter of them.
    const int64_t valid = built.view.facts.scan.validPoints;
    EXPECT_EQ(facts["Valid points"], std::to_string(valid));
    EXPECT_GT(valid, 90 * 180 * 8 / 10);
    EXPECT_NEAR(double(built.view.points.size()), valid / 4.0, valid * 0.03);
}

TEST(StationView, StopEndsTheBuildWithNothingToShow)
{
    Built built;
    build(roomStation(), built, 1);
    EXPECT_EQ(built.result, kStationViewStopped);
    EXPECT_TRUE(built.view.points.empty());
    EXPECT_TRUE(built.view.panorama.pixels.empty());
}

TEST(StationView, ArchiveWithoutScanOrUnreadable)
{
    testing_support::TempDir folder;
    RecordingHost host;
    ConverterState state;
    ProgressState progress(state, host);
    StationView view;
    EXPECT_EQ(buildStationView(testing_support::twoWorkers(), folder.file("missing.q4a"), progress, qrlNuboAllocIntf, view), kStationViewNoArchive);
    std::FILE* junk = std::fopen(folder.file("junk.q4a").c_str(), "wb");
    ASSERT_NE(junk, nullptr);
    std::fputs("not an archive", junk);
    std::fclose(junk);
    EXPECT_EQ(buildStationView(testing_support::twoWorkers(), folder.file("junk.q4a"), progress, qrlNuboAllocIntf, view), kStationViewNoArchive);
    EXPECT_EQ(progress.depth(), 0);
}

} // namespace

// The demo's shape in small: a full turn of columns, far fewer than the rows. The panorama with
// its angular aspect spans the turn across at the angle per pixel of its rows, and the surface
// joins the room's walls.
TEST(StationView, AngularPanoramaAndSurfaceOfAStation)
{
    Built built;
    build(roomStation(), built);
    ASSERT_EQ(built.result, kStationViewOk);
    const CellAngles angles = keptCellAngles(built.view.facts.scan);
    // 90 grid columns a turn, one in two kept.
    EXPECT_NEAR(angles.across, 8.0, 1e-6);
    ASSERT_GT(angles.down, 0.0);
    const PreviewPicture shown = angularPanorama(built.view.panorama, angles);
    EXPECT_EQ(shown.height, built.view.panorama.height);
    EXPECT_NEAR(shown.width * angles.down, 360.0, angles.down);

    // Most of the room's cells are corners of the surface; every triangle joins neighbours.
    const std::vector<uint32_t>& surface = built.view.surface;
    ASSERT_EQ(surface.size() % 3, 0u);
    EXPECT_GT(surface.size() / 3, built.view.points.size());
    const int width = built.view.panorama.width;
    for (size_t i = 0; i < surface.size(); i += 3) {
        for (size_t corner = 0; corner < 3; ++corner) {
            const uint32_t a = built.view.points[surface[i + corner]].cell;
            const uint32_t b = built.view.points[surface[i + (corner + 1) % 3]].cell;
            ASSERT_LE(std::abs(int(a % width) - int(b % width)), 1) << i;
            ASSERT_LE(std::abs(int(a / width) - int(b / width)), 1) << i;
        }
    }
}

namespace {

// Points of a width x height panorama at the given ranges (0: no point), one degree apart.
std::vector<StationPoint> gridPoints(int width, int height, const std::vector<float>& ranges)
{
    std::vector<StationPoint> points;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const float range = ranges[size_t(row) * width + column];
            if (range == 0)
                continue;
            const float azimuth = float(column * std::numbers::pi / 180), elevation = float(row * std::numbers::pi / 180);
            points.push_back({range * std::cos(elevation) * std::cos(azimuth),
                              range * std::cos(elevation) * std::sin(azimuth), range * std::sin(elevation), 0, 0, 0,
                              0, uint32_t(row * width + column)});
        }
    }
    return points;
}

} // namespace

TEST(StationView, SurfaceJoinsNeighboursButNeitherGapsNorDepthJumps)
{
    const struct {
        const char* name;
        std::vector<float> ranges;  // 4 x 3
        size_t triangles;
    } cases[] = {
        {"a plain wall", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 12},
        {"the last column behind a jump", {5, 5, 5, 8, 5, 5, 5, 8, 5, 5, 5, 8}, 8},
        {"a slanted wall within the ratio", {5, 5.2f, 5.4f, 5.6f, 5, 5.2f, 5.4f, 5.6f, 5, 5.2f, 5.4f, 5.6f}, 12},
        {"a cell without a point", {5, 5, 5, 5, 5, 0, 5, 5, 5, 5, 5, 5}, 8},
        {"one row only", {5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        const std::vector<StationPoint> points = gridPoints(4, 3, c.ranges);
        const std::vector<uint32_t> surface = surfaceTriangles(points, 4, 3);
        EXPECT_EQ(surface.size(), c.triangles * 3) << c.name;
        for (uint32_t index : surface) {
            ASSERT_LT(index, points.size()) << c.name;
            // No triangle reaches the column behind the jump.
            if (c.ranges[3] == 8) {
                EXPECT_NE(points[index].cell % 4, 3u) << c.name;
            }
        }
    }
}

TEST(StationView, AngularPanoramaStretchesTheCoarserAxis)
{
    PreviewPicture cells;
    cells.width = 2;
    cells.height = 1;
    cells.pixels = {200, 0, 0, 0, 0, 200};
    const struct {
        const char* name;
        CellAngles angles;
        int width, height;
    } cases[] = {
        {"columns four times as far apart", {4.0, 1.0}, 8, 1},
        {"rows twice as far apart", {1.0, 2.0}, 2, 2},
        {"square cells", {1.0, 1.0}, 2, 1},
        {"angles unknown", {0.0, 1.0}, 2, 1},
        {"no more than the longest side", {1e6, 1.0}, kMaxPanoramaSide, 1},
    };
    for (const auto& c : cases) {
        const PreviewPicture shown = angularPanorama(cells, c.angles);
        EXPECT_EQ(shown.width, c.width) << c.name;
        EXPECT_EQ(shown.height, c.height) << c.name;
        ASSERT_EQ(shown.pixels.size(), size_t(shown.width) * shown.height * 3) << c.name;
        // The ends keep their cells' colours; the red fades towards the blue between them.
        EXPECT_EQ(shown.pixels[0], 200) << c.name;
        EXPECT_EQ(shown.pixels[shown.pixels.size() - 1], 200) << c.name;
    }
    const PreviewPicture wide = angularPanorama(cells, {4.0, 1.0});
    for (int x = 1; x < wide.width; ++x)
        EXPECT_LE(wide.pixels[size_t(x) * 3], wide.pixels[size_t(x - 1) * 3]) << x;
}

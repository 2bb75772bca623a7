// Exports of a station placed in a campaign's frame: which matrices are placements, point lists
// and LAS with their points levelled and then placed, PTX with its points kept and the pose in
// its header the way readers apply it.
#include "nubo/las_export.h"
#include "nubo/text_export.h"

#include "export_test_grid.h"
#include "platform/little_endian.h"
#include "support/number_lines.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using namespace export_test;

constexpr int32_t kOne = 1 << 29;  // 1.0 in a tilt vector

// Three rows of two columns with an empty cell in two of them.
const TLoadedGrid& placedGrid()
{
    // Stored row after row, 3 rows by 2 columns: the valid cells are (0,0), (1,0), (1,1) and
    // (2,1), and cells (0,1) and (2,0) are empty. Coordinates are scaled by 0.0001 on export, so
    // 10000 becomes 1.0 and the points lie within a few units of the station.
    static const TLoadedGrid grid = makeGrid(3, 2,
                                             {{10000, 20000, 30000, 32768, 0}, kNoPoint,  //
                                              {-10000, 0, 5, 16384, 0}, {1, 1, 1, 65534, 0},
                                              kNoPoint, {2500, -7000, -12000, 100, 0}});
    return grid;
}

// A turn of 30 degrees about the vertical and a move far from the origin, row-major.
std::array<double, 16> campaignPose()
{
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    // Row-major 4x4, so the move sits at indices 3, 7 and 11, and the bottom row is 0 0 0 1 so
    // that the matrix passes as a placement.
    return {c, -s, 0, 1250.25, s, c, 0, -730.5, 0, 0, 1, 12.125, 0, 0, 0, 1};
}

TStationPlacement placement()
{
    const std::array<double, 16> m = campaignPose();
    // Reads the 16 doubles as the fixed-size array the function takes. If the pose were refused,
    // the EXPECT fails the calling test and a default placement is returned, so the test still
    // runs to its other checks.
    const std::optional<TStationPlacement> placed = nuboPlacementFromMatrix(*reinterpret_cast<const double(*)[16]>(m.data()));
    EXPECT_TRUE(placed);
    return placed.value_or(TStationPlacement{});
}

TTiltCompensator smallTilt()
{
    TTiltCompensator tilt;
    // The x and y parts are small fractions of kOne, with kOne/90 = 5965232 after integer
    // division, and z is kOne. Init must accept the vector or the test fails here.
    const QRLLSFILE_Q4S_GINT32 vector{kOne / 90, -kOne / 70, kOne};
    EXPECT_TRUE(tilt.Init(&vector));
    return tilt;
}

// Where the export must put a grid point: levelled by the tilt, then placed.
std::array<double, 3> expectedPoint(const __QRLPointCoords& point, const TTiltCompensator& tilt,
                                    const std::optional<TStationPlacement>& placed)
{
    std::array<double, 3> p;
    // Grid coordinates are integers in units of 0.0001: x = 10000 is levelled as 1.0.
    tilt.ApplyToPoint(point.x * 0.0001, point.y * 0.0001, point.z * 0.0001, p[0], p[1], p[2]);
    // Levelling comes first and placing second. The placement turns about the vertical, so the
    // other order would give other points whenever the tilt is not zero.
    if (placed)
        placed->apply(p[0], p[1], p[2]);
    return p;
}

std::vector<std::array<double, 3>> expectedPoints(const TTiltCompensator& tilt,
                                                  const std::optional<TStationPlacement>& placed)
{
    std::vector<std::array<double, 3>> points;
    // Empty cells are skipped and the rest are kept in row-major order. The point-list and LAS
    // checks compare line i or record i with entry i, so those exports must write valid points in
    // this same order.
    for (const __QRLPointCoords& point : placedGrid().points)
        if (point.x != kQrlNoPoint)
            points.push_back(expectedPoint(point, tilt, placed));
    return points;
}

using testing_support::numberLines;

TEST(CampaignPlacement, OnlyRigidMotionsArePlacements)
{
    const double c = std::cos(0.4), s = std::sin(0.4);
    struct Case {
        const char* what;
        std::array<double, 16> matrix;
        bool placement;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        {"turn and move", {c, -s, 0, 5, s, c, 0, -3, 0, 0, 1, 2, 0, 0, 0, 1}, true},
        {"turn about x", {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}, true},
        {"rounded to 1e-9", {1, 1e-9, 0, 0, -1e-9, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        {"scaled", {1.01, 0, 0, 0, 0, 1.01, 0, 0, 0, 0, 1.01, 0, 0, 0, 0, 1}, false},
        {"mirrored", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
        {"sheared", {1, 0.1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
        {"projective row", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1}, false},
        {"last entry 2", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, false},
        {"not a number", {1, 0, 0, NAN, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
        {"infinite move", {1, 0, 0, 0, 0, 1, 0, INFINITY, 0, 0, 1, 0, 0, 0, 0, 1}, false},
    };
    for (const Case& test : cases) {
        const std::optional<TStationPlacement> placed =
            nuboPlacementFromMatrix(*reinterpret_cast<const double(*)[16]>(test.matrix.data()));
        // Non-rigid, non-finite or projective matrices give no placement. Only accepted ones go on
        // to the apply check.
        EXPECT_EQ(placed.has_value(), test.placement) << test.what;
        if (!placed)
            continue;
        double x = 1, y = 2, z = 3;
        placed->apply(x, y, z);
        const auto& m = test.matrix;
        // apply multiplies the top three rows by (1, 2, 3, 1): for "turn and move", x = c - 2s + 5
        // and y = s + 2c - 3.
        EXPECT_DOUBLE_EQ(x, m[0] + 2 * m[1] + 3 * m[2] + m[3]) << test.what;
        EXPECT_DOUBLE_EQ(y, m[4] + 2 * m[5] + 3 * m[6] + m[7]) << test.what;
        EXPECT_DOUBLE_EQ(z, m[8] + 2 * m[9] + 3 * m[10] + m[11]) << test.what;
    }
}

TEST(CampaignPlacement, PointListsAreLevelledThenPlaced)
{
    testing_support::TempDir dir;
    const TTiltCompensator tilt = smallTilt();
    const std::string path = dir.file("st01.xyz");
    // The placement is passed in both runs. Only the levelling is switched, so the file is
    // rewritten at the same path each time.
    for (const bool applyTilt : {true, false}) {
        SCOPED_TRACE(applyTilt);
        ASSERT_EQ(nuboExportText(testing_support::twoWorkers(), placedGrid(), nullptr, tilt, kTextXyz, applyTilt, path,
                                 nullptr, placement()),
                  S_OK);
        const std::vector<std::vector<double>> lines = numberLines(readText(path));
        const std::vector<std::array<double, 3>> expected =
            expectedPoints(applyTilt ? tilt : TTiltCompensator(), placement());
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), 3u);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(lines[i][size_t(axis)], expected[i][size_t(axis)], 6e-7) << i << " " << axis;
        }
    }
}

TEST(CampaignPlacement, PtxKeepsItsPointsAndCarriesThePoseInItsHeader)
{
    testing_support::TempDir dir;
    const TTiltCompensator tilt = smallTilt();
    const std::string station = dir.file("station.xyz"), placed = dir.file("placed.xyz");
    // The reference run is exported without a placement, and the next run differs only in the
    // placement.
    ASSERT_EQ(nuboExportText(testing_support::twoWorkers(), placedGrid(), nullptr, tilt, kTextPtx, true, station, nullptr),
              S_OK);
    ASSERT_EQ(nuboExportText(testing_support::twoWorkers(), placedGrid(), nullptr, tilt, kTextPtx, true, placed, nullptr,
                             placement()),
              S_OK);
    const std::string stationText = readText(station), placedText = readText(placed);
    const auto pointsStart = [](const std::string& text) {
        size_t at = 0;
        for (int line = 0; line < 10; ++line)
            at = text.find('\n', at) + 1;
        return at;
    };
    // Everything after the ten header lines is identical, so the placement changes only the header
    // and never the point values.
    EXPECT_EQ(placedText.substr(pointsStart(placedText)), stationText.substr(pointsStart(stationText)));

    const std::vector<std::vector<double>> lines = numberLines(placedText);
    ASSERT_GE(lines.size(), 10u);
    const std::array<double, 16> pose = campaignPose();
    // Scanner position, then its axes: the pose's translation and the rotation's columns.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(lines[2][size_t(axis)], pose[size_t(4 * axis + 3)], 1e-6);
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(lines[size_t(3 + column)][size_t(axis)], pose[size_t(4 * axis + column)], 1e-6);
    }
    // The transformation as a reader applies it, a point as a row vector times the matrix,
    // puts the points where the point lists put them. In this grid the valid cells come in the
    // same order column after column as row after row.
    const std::vector<std::array<double, 3>> expected = expectedPoints(tilt, placement());
    size_t valid = 0;
    for (size_t i = 10; i < lines.size(); ++i) {
        const std::vector<double>& p = lines[i];
        // Lines of three zeros are the grid's two empty cells and are not matched against expected
        // points.
        if (p[0] == 0 && p[1] == 0 && p[2] == 0)
            continue;
        ASSERT_LT(valid, expected.size());
        for (int column = 0; column < 4; ++column) {
            double value = lines[9][size_t(column)];
            for (int k = 0; k < 3; ++k)
                value += p[size_t(k)] * lines[size_t(6 + k)][size_t(column)];
            EXPECT_NEAR(value, column < 3 ? expected[valid][size_t(column)] : 1.0, 5e-6) << i << " " << column;
        }
        ++valid;
    }
    // Each expected point was met once, so no valid cell was written as zeros or dropped.
    EXPECT_EQ(valid, expected.size());
}

TEST(CampaignPlacement, LasPointsArePlacedAroundAnOffsetThatReachesThem)
{
    testing_support::TempDir dir;
    const TTiltCompensator tilt = smallTilt();
    const std::string path = dir.file("st01.las");
    TLasExportOptions options;
    options.applyTilt = true;
    options.placement = placement();
    ASSERT_EQ(nuboExportLas(testing_support::twoWorkers(), placedGrid(), nullptr, tilt, options, path, nullptr), S_OK);
    const std::string bytes = readText(path);
    // Reads the little-endian double stored at byte `at` of the LAS file.
    const auto f64 = [&](size_t at) { return std::bit_cast<double>(qlsCore::loadLE<uint64_t>(bytes.data() + at)); };
    // The LAS header's offset to the point data. The header gives the record length at byte 105
    // and the point count at byte 107.
    const uint32_t first = qlsCore::loadLE<uint32_t>(bytes.data() + 96);
    const uint16_t length = qlsCore::loadLE<uint16_t>(bytes.data() + 105);
    const std::vector<std::array<double, 3>> expected = expectedPoints(tilt, placement());
    ASSERT_EQ(qlsCore::loadLE<uint32_t>(bytes.data() + 107), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const int32_t stored = qlsCore::loadLE<int32_t>(bytes.data() + first + i * length + 4 * size_t(axis));
            // A stored integer times the axis scale (at 131, 139, 147) plus the axis offset (at
            // 155, 163, 171) gives the placed coordinate.
            const double value = stored * f64(131 + 8 * size_t(axis)) + f64(155 + 8 * size_t(axis));
            EXPECT_NEAR(value, expected[i][size_t(axis)], 6e-6) << i << " " << axis;
        }
    }
    // The offsets lie among the placed points, far from the station's own origin.
    EXPECT_NEAR(f64(155), 1250.25, 10);
    // The points lie within a few units of the pose's move, so an offset chosen among them falls
    // within 10 of 1250.25 and -730.5.
    EXPECT_NEAR(f64(163), -730.5, 10);
    // Bounds: max x, min x of the placed points.
    double lowest = INFINITY, highest = -INFINITY;
    for (const auto& p : expected) {
        lowest = std::min(lowest, p[0]);
        highest = std::max(highest, p[0]);
    }
    // The bounds are taken over the placed points and not over the station's own coordinates.
    EXPECT_NEAR(f64(179), highest, 1e-5);
    EXPECT_NEAR(f64(187), lowest, 1e-5);
}

} // namespace

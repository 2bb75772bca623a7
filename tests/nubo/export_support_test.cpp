// What the exports share: the output path rule, progress values over rows or columns, the grey
// of an intensity, the colour chosen for a point and the levelling of exported points.
#include "nubo/export_support.h"

#include "export_test_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>

#include "mtxlib/axis_rotation.h"

namespace {

using export_test::ProgressLog;

TEST(ExportPath, GridNameInTheFolderWithTheExportExtension)
{
    struct Case {
        const char* grid;
        const char* folder;
        const char* extension;
        const char* path;
    };
    // With an empty folder the grid's own folder is kept, and a trailing slash on the folder is
    // not doubled. Only the last dot of the file name starts the part that is replaced: dots in
    // folder names are ignored, and a name without a dot gets the extension appended.
    const Case cases[] = {
        {"/data/st01.q4s", "", ".xyz", "/data/st01.xyz"},
        {"/data/st01.q4s", "/out", ".las", "/out/st01.las"},
        {"/data/st01.q4s", "/out/", ".las", "/out/st01.las"},
        {"st01.q4s", "/out", ".xyz", "/out/st01.xyz"},
        {"/data/st.01.q4s", "", ".xyz", "/data/st.01.xyz"},
        {"/da.ta/st01", "", ".xyz", "/da.ta/st01.xyz"},
        {"/da.ta/st01", "/out.d", ".las", "/out.d/st01.las"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nuboExportPath(c.grid, c.folder, c.extension), c.path) << c.grid << " in " << c.folder;
}

TEST(ExportProgress, ValuesPerStepReportedWhenTheyChange)
{
    struct Case {
        int32_t start, end;
        uint32_t steps;
        std::vector<int32_t> values;
    };
    // The value reported before step i is start + (end - start) * (i + 1) / steps, rounded down.
    // For 0..10 in 3 steps, 3.33 gives 3, 6.67 gives 6, then 10.
    const Case cases[] = {
        {0, 10, 3, {3, 6, 10}},
        {80, 100, 4, {85, 90, 95, 100}},
        {0, 1, 3, {0, 1}},            // 0, 0, 1: the repeated value is not reported
        {10, 0, 3, {6, 3, 0}},        // backwards: rounded down, 10 - 3.33 gives 6
        {-5, 5, 2, {0, 5}},
    };
    for (const Case& c : cases) {
        ProgressLog log;
        const NuboProgressCBDef range = log.range(c.start, c.end);
        TExportProgress progress(&range, c.steps);
        for (uint32_t i = 0; i < c.steps; ++i)
            EXPECT_TRUE(progress.beforeStep(i));
        EXPECT_EQ(log.values, c.values) << c.start << ".." << c.end << " in " << c.steps;
    }
}

TEST(ExportProgress, StopsWhenTheCallbackAnswersZeroAndIsSilentWithoutOne)
{
    ProgressLog log;
    // The second report is answered with 0, so beforeStep(1) returns false after beforeStep(0)
    // passed.
    log.stopAt = 2;
    const NuboProgressCBDef range = log.range(0, 100);
    TExportProgress progress(&range, 4);
    EXPECT_TRUE(progress.beforeStep(0));
    EXPECT_FALSE(progress.beforeStep(1));

    // A range whose callback is null still counts steps but reports nothing, and never asks to
    // stop.
    const NuboProgressCBDef noCallback{nullptr, 0, 100, nullptr};
    TExportProgress silent(&noCallback, 4);
    EXPECT_TRUE(silent.beforeStep(0));
    // No range at all behaves the same, even at the last step.
    TExportProgress none(nullptr, 4);
    EXPECT_TRUE(none.beforeStep(3));
}

TEST(ExportColour, GreyFromIntensityHeldAt255)
{
    struct Case {
        uint16_t intensity;
        uint8_t grey;
    };
    // Intensity 273 still gives 31 and 274 gives 32. From 61439 upward the grey is held at 255, up
    // to 65534.
    const Case cases[] = {{1, 31}, {273, 31}, {274, 32}, {32768, 151}, {61439, 255}, {61440, 255}, {65534, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(nuboGreyFromIntensity(c.intensity), c.grey) << c.intensity;
}

TEST(ExportColour, PictureColourOnlyForColouredPointsOfAMatchingGrid)
{
    const TLoadedGrid grid = export_test::makeGrid(1, 2, {});
    TColouredGrid colours(1, 2);
    // Cells are stored blue, green, red, then whether any picture saw the point.
    colours.at(0, 0) = {30, 20, 10, true};   // blue, green, red
    colours.at(0, 1) = {30, 20, 10, false};  // seen by no picture
    const TColouredGrid* matching = nuboMatchingColours(grid, &colours);
    ASSERT_EQ(matching, &colours);

    // The returned colour puts the channels back in red, green, blue order.
    const TRgb coloured = nuboPointColour(matching, 0, 0, 32768);
    EXPECT_EQ((std::array{coloured.red, coloured.green, coloured.blue}), (std::array<uint8_t, 3>{10, 20, 30}));
    // A cell no picture saw falls back to the grey of its intensity: 32768 gives 151, as in the
    // grey cases.
    const TRgb grey = nuboPointColour(matching, 0, 1, 32768);
    EXPECT_EQ((std::array{grey.red, grey.green, grey.blue}), (std::array<uint8_t, 3>{151, 151, 151}));

    // A 2x1 colour grid does not match the 1x2 point grid, so no colours are used. A null grid
    // gives null too, and the export then falls back to grey.
    const TColouredGrid otherShape(2, 1);
    EXPECT_EQ(nuboMatchingColours(grid, &otherShape), nullptr);
    EXPECT_EQ(nuboMatchingColours(grid, nullptr), nullptr);
}

// Bit for bit what the tilt compensator gives, zeros' signs included, with and without a turn
// about Z taken before the tilt; points pass unchanged when levelling is off.
TEST(ExportLevelling, TheSameDoublesAsTheTiltCompensator)
{
    // Zeros of both signs are included, so the sign of each zero is compared as well.
    const double points[][3] = {{0, 0, 0}, {-0.0, 0, -0.0}, {1.2345, -67.891, 0.0001}, {-2000.5, 1999.9999, -3.3}};
    MtxLib::TGenMtx aboutZ;
    ASSERT_TRUE(Utils::MakeRotMtxGivenDirAndAngle(0, 0, 1, 0.7, aboutZ));
    const QRLLSFILE_Q4S_GINT32 tilts[] = {{12345678, -2345678, 536000000}, {-5000000, 4000000, 530000000}};
    for (const QRLLSFILE_Q4S_GINT32& vector : tilts) {
        for (const bool turned : {false, true}) {
            TTiltCompensator tilt;
            ASSERT_TRUE(tilt.Init(&vector));
            // Each tilt is checked once with no turn about Z and once with the 0.7 radian turn.
            tilt.SetZRotMatrix(turned ? &aboutZ : nullptr);
            // The same compensator is used with levelling on and off. With it off, points must
            // come back untouched.
            const TLevelling levelling(tilt, true), off(tilt, false);
            for (const auto& p : points) {
                double expected[3], levelled[3] = {p[0], p[1], p[2]}, kept[3] = {p[0], p[1], p[2]};
                tilt.ApplyToPoint(p[0], p[1], p[2], expected[0], expected[1], expected[2]);
                levelling.apply(levelled[0], levelled[1], levelled[2]);
                off.apply(kept[0], kept[1], kept[2]);
                for (int axis = 0; axis < 3; ++axis) {
                    // The doubles are compared as bits, so -0.0 against 0.0 counts as a difference
                    // where EXPECT_EQ on doubles would not.
                    EXPECT_EQ(std::bit_cast<uint64_t>(levelled[axis]), std::bit_cast<uint64_t>(expected[axis]));
                    EXPECT_EQ(std::bit_cast<uint64_t>(kept[axis]), std::bit_cast<uint64_t>(p[axis]));
                }
            }
        }
    }
    // A compensator that was never initialised, with levelling asked for, still passes the point
    // through, negative zero included.
    const TTiltCompensator never;
    const TLevelling levelling(never, true);
    double x = -0.0, y = 1.5, z = -2.5;
    levelling.apply(x, y, z);
    EXPECT_TRUE(std::signbit(x));
    EXPECT_EQ(y, 1.5);
    EXPECT_EQ(z, -2.5);
}

} // namespace

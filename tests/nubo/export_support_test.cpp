// What the exports share: the output path rule, progress values over rows or columns, the grey
// of an intensity and the colour chosen for a point.
#include "nubo/export_support.h"

#include "export_test_grid.h"

#include <gtest/gtest.h>

#include <array>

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
    log.stopAt = 2;
    const NuboProgressCBDef range = log.range(0, 100);
    TExportProgress progress(&range, 4);
    EXPECT_TRUE(progress.beforeStep(0));
    EXPECT_FALSE(progress.beforeStep(1));

    const NuboProgressCBDef noCallback{nullptr, 0, 100, nullptr};
    TExportProgress silent(&noCallback, 4);
    EXPECT_TRUE(silent.beforeStep(0));
    TExportProgress none(nullptr, 4);
    EXPECT_TRUE(none.beforeStep(3));
}

TEST(ExportColour, GreyFromIntensityHeldAt255)
{
    struct Case {
        uint16_t intensity;
        uint8_t grey;
    };
    const Case cases[] = {{1, 31}, {273, 31}, {274, 32}, {32768, 151}, {61439, 255}, {61440, 255}, {65534, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(nuboGreyFromIntensity(c.intensity), c.grey) << c.intensity;
}

TEST(ExportColour, PictureColourOnlyForColouredPointsOfAMatchingGrid)
{
    const TLoadedGrid grid = export_test::makeGrid(1, 2, {});
    TColouredGrid colours(1, 2);
    colours.at(0, 0) = {30, 20, 10, true};   // blue, green, red
    colours.at(0, 1) = {30, 20, 10, false};  // seen by no picture
    const TColouredGrid* matching = nuboMatchingColours(grid, &colours);
    ASSERT_EQ(matching, &colours);

    const TRgb coloured = nuboPointColour(matching, 0, 0, 32768);
    EXPECT_EQ((std::array{coloured.red, coloured.green, coloured.blue}), (std::array<uint8_t, 3>{10, 20, 30}));
    const TRgb grey = nuboPointColour(matching, 0, 1, 32768);
    EXPECT_EQ((std::array{grey.red, grey.green, grey.blue}), (std::array<uint8_t, 3>{151, 151, 151}));

    const TColouredGrid otherShape(2, 1);
    EXPECT_EQ(nuboMatchingColours(grid, &otherShape), nullptr);
    EXPECT_EQ(nuboMatchingColours(grid, nullptr), nullptr);
}

} // namespace

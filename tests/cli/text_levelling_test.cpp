// qrlconvert --level: the X,Y,Z list of a tilted station lands where the library's levelled
// outputs put the same points; without it the list stays in the scanner's frame.
#include "batch/manager_run.h"
#include "support/number_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct HeightRange {
    double low = INFINITY, high = -INFINITY;
    size_t points = 0;
};

// The heights of a point list whose lines start with X, Y and Z (comma or blank separated).
HeightRange heights(const std::string& path)
{
    HeightRange range;
    std::istringstream lines(testing_support::readText(path));
    for (std::string line; std::getline(lines, line);) {
        for (char& c : line)
            c = c == ',' ? ' ' : c;
        std::istringstream values(line);
        double x, y, z;
        if (!(values >> x >> y >> z))
            continue;
        range.low = std::min(range.low, z);
        range.high = std::max(range.high, z);
        ++range.points;
    }
    return range;
}

const auto largest = testing_support::largestFile;

TEST(TextLevelling, LevelledListMeetsTheLibrarysHeightsAndThePlainOneDoesNot)
{
    testing_support::TempDir work;
    q4sim::StationSettings station = batch_test::smallStation();
    station.scan.pose.tilted = true;
    station.scan.pose.aboutX = 0.4 * std::acos(-1.0) / 180;
    station.scan.pose.aboutY = -0.25 * std::acos(-1.0) / 180;
    const std::string archive = work.file("tilted.q4a");
    ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), 0);

    const auto convert = [&](const std::string& folder, std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-o", work.file(folder), "--layout", "flat", "--pictures", "none", archive});
        const batch_test::RunResult run = batch_test::runManager(arguments, QRL_CONVERT_PATH);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
    };
    convert("library", {"-f", "XYZRGB"});
    convert("levelled", {"-f", "XYZ", "--level"});
    convert("plain", {"-f", "XYZ"});
    convert("not-levelled", {"-f", "XYZ", "--level", "--no-tilt"});

    const HeightRange library = heights(largest(work.file("library"), ".xyz"));
    const HeightRange levelled = heights(largest(work.file("levelled"), ".txt"));
    const HeightRange plain = heights(largest(work.file("plain"), ".txt"));
    const HeightRange notLevelled = heights(largest(work.file("not-levelled"), ".txt"));
    ASSERT_GT(library.points, 1000u);
    ASSERT_EQ(levelled.points, plain.points);
    // The library's coordinates are the grid's 0.1 mm; the list's are the scan's own.
    EXPECT_NEAR(levelled.high, library.high, 0.0002);
    EXPECT_NEAR(levelled.low, library.low, 0.0002);
    // Tilted by half a degree, the room's floor and ceiling lie centimetres off in the plain list.
    EXPECT_GT(std::abs(plain.high - library.high) + std::abs(plain.low - library.low), 0.01);
    EXPECT_EQ(notLevelled.high, plain.high);
    EXPECT_EQ(notLevelled.low, plain.low);
}

} // namespace

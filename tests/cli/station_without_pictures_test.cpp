// A station scanned without pictures (so without calibration files) is exported by both programs
// to every library format, its points grey from intensity and its E57 file without pictures.
#include "batch/manager_run.h"
#include "support/e57_read_back.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using batch_test::RunResult;

// The colour of every "x y z [i] r g b" line: true when each has r == g == b; points counted.
bool everyLineGrey(const std::string& text, size_t fields, size_t& points)
{
    // fields is the count of numbers on each line, and the last three are r, g and b. For the
    // XYZIRGB line "1 2 3 0.5 128 128 128" with fields 7, n[4], n[5] and n[6] are equal. A line
    // with any other count, a blank line included, returns false at once.
    std::istringstream in(text);
    points = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream numbers(line);
        std::vector<double> n;
        for (double value; numbers >> value;)
            n.push_back(value);
        if (n.size() != fields)
            return false;
        if (n[fields - 3] != n[fields - 2] || n[fields - 2] != n[fields - 1])
            return false;
        ++points;
    }
    // Empty text also returns true with points at 0, which is why expectGreyList also asks for
    // more than 5000 points.
    return true;
}

struct StationWithoutPictures : ::testing::Test {
    void SetUp() override
    {
        q4sim::StationSettings station = batch_test::smallStation();
        // No pictures per camera, so the archive has no pictures and no calibration files.
        station.pictures.perCamera = 0;
        ASSERT_EQ(q4sim::writeStationFile(station, archive.c_str()), 0);
    }

    testing_support::TempDir folder;
    // folder is declared above archive, so it is already built when archive's initialiser calls
    // folder.file.
    const std::string archive = folder.file("bare.q4a");
};

void expectGreyList(const std::string& path, size_t fields)
{
    size_t points = 0;
    EXPECT_TRUE(everyLineGrey(batch_test::readText(path), fields, points)) << path;
    EXPECT_GT(points, 5000u) << path;
}

void expectE57WithoutPictures(const std::string& path)
{
    const testing_support::E57ReadBack e57(batch_test::readText(path));
    ASSERT_EQ(e57.error(), "") << path;
    const tinyxml2::XMLElement* pictures = e57.root->FirstChildElement("images2D");
    // Both a missing images2D element and an empty one count as an E57 file without pictures, but
    // the point data must be there.
    EXPECT_TRUE(pictures == nullptr || pictures->FirstChildElement() == nullptr) << path;
    EXPECT_NE(e57.root->FirstChildElement("data3D"), nullptr) << path;
}

TEST_F(StationWithoutPictures, QrlManagerExportsEveryLibraryFormat)
{
    for (const char* keyword : {"LAS", "PTX", "E57", "XYZRGB", "XYZIRGB"}) {
        // Each keyword gets its own output folder, so a file from one format cannot stand in for
        // another's missing one.
        testing_support::TempDir out;
        const RunResult run = batch_test::runManager({archive, out.path(), keyword});
        EXPECT_EQ(run.exitStatus, 0) << keyword << "\n" << run.errors;
        EXPECT_EQ(run.errors, "") << keyword;
        const std::string keywordText = keyword;
        if (keywordText == "XYZRGB")
            expectGreyList(out.file("Station001.xyz"), 6);
        else if (keywordText == "XYZIRGB")
            expectGreyList(out.file("Station001.xyz"), 7);
        else if (keywordText == "E57")
            expectE57WithoutPictures(out.file("Station001.e57"));
        else
            EXPECT_GT(batch_test::readText(out.file(keywordText == "LAS" ? "Station001.las" : "Station001.ptx")).size(),
                      100000u)
                << keyword;
    }
}

TEST_F(StationWithoutPictures, QrlconvertExportsEveryLibraryFormatInOneRun)
{
    testing_support::TempDir out;
    const RunResult run =
        batch_test::runManager({"-q", "-o", out.path(), "--layout", "flat", "-f", "LAS,PTX,E57,XYZIRGB", archive},
                               QRL_CONVERT_PATH);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_GT(batch_test::readText(out.file("Station001.las")).size(), 100000u);
    EXPECT_GT(batch_test::readText(out.file("Station001.ptx")).size(), 100000u);
    expectE57WithoutPictures(out.file("Station001.e57"));
    expectGreyList(out.file("Station001.xyzirgb.xyz"), 7);
}

// A raw scan file on its own, not in an archive, has no pictures either: both programs export it
// as they export the station without pictures, point for point.
TEST_F(StationWithoutPictures, RawScanFileExportsAsTheStationWithoutPictures)
{
    const std::string raw = folder.file("scan.q4r");
    ASSERT_EQ(q4sim::writeRawScanFile(batch_test::smallStation().scan, raw.c_str()), 0);
    testing_support::TempDir out;
    // Each program converts the raw scan and the archive. rawList and archiveList are the two
    // point lists to compare, given relative to out.
    struct Case {
        const char* program;
        std::vector<std::string> fromRaw;
        std::vector<std::string> fromArchive;
        const char* rawList;
        const char* archiveList;
    };
    // qrlconvert's raw run uses no --layout flat, so its files go under scan/. It also asks for
    // LAS, which is checked after the loop.
    const Case cases[] = {
        {QRL_MANAGER_PATH, {raw, out.file("manager-raw"), "XYZIRGB"}, {archive, out.file("manager-archive"), "XYZIRGB"},
         "manager-raw/scan.xyz", "manager-archive/Station001.xyz"},
        {QRL_CONVERT_PATH, {"-q", "-o", out.file("convert-raw"), "-f", "LAS,XYZIRGB", raw},
         {"-q", "-o", out.file("convert-archive"), "--layout", "flat", "-f", "XYZIRGB", archive},
         "convert-raw/scan/scan.xyzirgb.xyz", "convert-archive/Station001.xyzirgb.xyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const RunResult fromRaw = batch_test::runManager(c.fromRaw, c.program);
        ASSERT_EQ(fromRaw.exitStatus, 0) << fromRaw.errors;
        EXPECT_EQ(fromRaw.errors, "");
        ASSERT_EQ(batch_test::runManager(c.fromArchive, c.program).exitStatus, 0);
        expectGreyList(out.file(c.rawList), 7);
        // The lists must be identical byte for byte: the raw file holds smallStation's scan, the
        // same scan the picture-less archive holds.
        EXPECT_TRUE(batch_test::readText(out.file(c.rawList)) == batch_test::readText(out.file(c.archiveList)));
    }
    EXPECT_GT(batch_test::readText(out.file("convert-raw/scan/scan.las")).size(), 100000u);
}

} // namespace

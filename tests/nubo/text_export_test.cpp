// Text and PTX export of hand-built grids: every line byte for byte, the PTX header and column
// order, colours and grey, tilt, progress, abort and file failures.
#include "nubo/text_export.h"

#include "export_test_grid.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace export_test;

constexpr int32_t kOne = 1 << 29;  // 1.0 in a tilt vector
constexpr char kPtxHeader2x3[] = "2\r\n3\r\n"
                                 "0.000000 0.000000 0.000000\r\n"
                                 "1.000000 0.000000 0.000000\r\n"
                                 "0.000000 1.000000 0.000000\r\n"
                                 "0.000000 0.000000 1.000000\r\n"
                                 "1.000000 0.000000 0.000000 0.000000\r\n"
                                 "0.000000 1.000000 0.000000 0.000000\r\n"
                                 "0.000000 0.000000 1.000000 0.000000\r\n"
                                 "0.000000 0.000000 0.000000 1.000000\r\n";
constexpr char kPtxEmptyCell[] = "0.000000 0.000000 0.000000 0.000000 0 0 0\r\n";

// One row: a point of intensity 32768, one without a measure, one whose grey is held at 255.
const TLoadedGrid& rowGrid()
{
    static const TLoadedGrid grid =
        makeGrid(1, 3, {{12345, -23456, 1000, 32768, 0}, {1, 2, 3, 0, 0}, {-5, 0, 70000, 65534, 0}});
    return grid;
}

// Three rows of two columns with an empty cell in each column.
const TLoadedGrid& ptxGrid()
{
    static const TLoadedGrid grid = makeGrid(3, 2,
                                             {{10000, 20000, 30000, 32768, 0}, kNoPoint,  //
                                              {-10000, 0, 5, 16384, 0}, {1, 1, 1, 65534, 0},
                                              kNoPoint, {0, 0, -1, 100, 0}});
    return grid;
}

const TColouredGrid& rowColours()
{
    static const TColouredGrid colours = [] {
        TColouredGrid grid(1, 3);
        grid.at(0, 0) = {3, 2, 1, true};       // blue, green, red
        grid.at(0, 2) = {90, 80, 70, false};  // no picture saw it: grey
        return grid;
    }();
    return colours;
}

TTiltCompensator tiltFrom(QRLLSFILE_Q4S_GINT32 vector)
{
    TTiltCompensator tilt;
    tilt.Init(&vector);
    return tilt;
}

class TextExportTest : public testing::Test {
protected:
    testing_support::TempDir dir;
    const std::string path = dir.file("st01.xyz");
};

TEST_F(TextExportTest, LinesOfEachFormat)
{
    const TTiltCompensator noTilt;
    // Rotates by a quarter turn about y: (x, y, z) becomes (z, y, -x).
    const TTiltCompensator quarterTurn = tiltFrom({0, 0, kOne});
    const TLoadedGrid tilted = makeGrid(1, 1, {{10000, 20000, 30000, 32768, 0}});
    const TLoadedGrid grey = makeGrid(1, 2, {{0, 0, 0, 61439, 0}, {0, 0, 0, 61440, 0}});
    const TLoadedGrid empty = makeGrid(1, 2, {{1, 1, 1, 0, 0}, {1, 1, 1, 65535, 0}});
    const TColouredGrid wrongShape(3, 1);

    struct Case {
        const char* name;
        const TLoadedGrid& grid;
        const TColouredGrid* colours;
        const TTiltCompensator& tilt;
        int32_t format;
        bool applyTilt;
        std::string text;
    };
    const Case cases[] = {
        {"XYZ", rowGrid(), nullptr, noTilt, kTextXyz, false,
         "1.234500 -2.345600 0.100000\r\n-0.000500 0.000000 7.000000\r\n"},
        {"XYZRGB grey", rowGrid(), nullptr, noTilt, kTextXyzRgb, false,
         "1.234500 -2.345600 0.100000 151 151 151\r\n-0.000500 0.000000 7.000000 255 255 255\r\n"},
        {"XYZIRGB grey", rowGrid(), nullptr, noTilt, kTextXyzIrgb, false,
         "1.234500 -2.345600 0.100000 151 151 151 151\r\n-0.000500 0.000000 7.000000 255 255 255 255\r\n"},
        {"XYZRGB coloured", rowGrid(), &rowColours(), noTilt, kTextXyzRgb, false,
         "1.234500 -2.345600 0.100000 1 2 3\r\n-0.000500 0.000000 7.000000 255 255 255\r\n"},
        {"XYZIRGB coloured", rowGrid(), &rowColours(), noTilt, kTextXyzIrgb, false,
         "1.234500 -2.345600 0.100000 151 1 2 3\r\n-0.000500 0.000000 7.000000 255 255 255 255\r\n"},
        {"colours of another grid", rowGrid(), &wrongShape, noTilt, kTextXyzRgb, false,
         "1.234500 -2.345600 0.100000 151 151 151\r\n-0.000500 0.000000 7.000000 255 255 255\r\n"},
        {"grey at the limit", grey, nullptr, noTilt, kTextXyzIrgb, false,
         "0.000000 0.000000 0.000000 255 255 255 255\r\n0.000000 0.000000 0.000000 255 255 255 255\r\n"},
        {"no valid point", empty, nullptr, noTilt, kTextXyzIrgb, false, ""},
        {"tilt asked without a tilt vector", tilted, nullptr, noTilt, kTextXyz, true, "1.000000 2.000000 3.000000\r\n"},
        {"tilt applied", tilted, nullptr, quarterTurn, kTextXyz, true, "3.000000 2.000000 -1.000000\r\n"},
        {"tilt not asked", tilted, nullptr, quarterTurn, kTextXyz, false, "1.000000 2.000000 3.000000\r\n"},
        {"PTX in column order", ptxGrid(), nullptr, noTilt, kTextPtx, false,
         std::string(kPtxHeader2x3) +
             "1.000000 2.000000 3.000000 0.500000 151 151 151\r\n"
             "-1.000000 0.000000 0.000500 0.250000 91 91 91\r\n" +
             kPtxEmptyCell + kPtxEmptyCell +
             "0.000100 0.000100 0.000100 0.999969 255 255 255\r\n"
             "0.000000 0.000000 -0.000100 0.001526 31 31 31\r\n"},
        {"PTX coloured and tilted", rowGrid(), &rowColours(), quarterTurn, kTextPtx, true,
         "3\r\n1\r\n" + std::string(kPtxHeader2x3).substr(6) +
             "0.100000 -2.345600 -1.234500 0.500000 1 2 3\r\n" + kPtxEmptyCell +
             "7.000000 0.000000 0.000500 0.999969 255 255 255\r\n"},
        {"PTX without a valid point", empty, nullptr, noTilt, kTextPtx, false,
         "2\r\n1\r\n" + std::string(kPtxHeader2x3).substr(6) + kPtxEmptyCell + kPtxEmptyCell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nuboExportText(testing_support::twoWorkers(), c.grid, c.colours, c.tilt, c.format, c.applyTilt, path, nullptr), S_OK);
        EXPECT_EQ(readText(path), c.text);
    }
}

TEST_F(TextExportTest, ProgressPerRowForListsAndPerColumnForPtx)
{
    const TTiltCompensator tilt;
    ProgressLog rows;
    const NuboProgressCBDef rowRange = rows.range(80, 100);
    ASSERT_EQ(nuboExportText(testing_support::twoWorkers(), ptxGrid(), nullptr, tilt, kTextXyz, false, path, &rowRange), S_OK);
    EXPECT_EQ(rows.values, (std::vector<int32_t>{86, 93, 100}));

    ProgressLog columns;
    const NuboProgressCBDef columnRange = columns.range(80, 100);
    ASSERT_EQ(nuboExportText(testing_support::twoWorkers(), ptxGrid(), nullptr, tilt, kTextPtx, false, path, &columnRange), S_OK);
    EXPECT_EQ(columns.values, (std::vector<int32_t>{90, 100}));
}

TEST_F(TextExportTest, StopAskedByProgressDeletesThePartialFile)
{
    const TTiltCompensator tilt;
    for (int32_t format : {kTextXyz, kTextPtx}) {
        for (size_t stopAt : {1, 2}) {
            ProgressLog log;
            log.stopAt = stopAt;
            const NuboProgressCBDef range = log.range(0, 100);
            EXPECT_EQ(nuboExportText(testing_support::twoWorkers(), ptxGrid(), nullptr, tilt, format, false, path, &range), QRLNUBO_ABORTED);
            EXPECT_EQ(log.values.size(), stopAt);
            EXPECT_FALSE(fileExists(path)) << format << " stopped at call " << stopAt;
        }
    }
}

TEST_F(TextExportTest, ReplacesAnExistingFileAndFailsWhereNoneCanBeCreated)
{
    const TTiltCompensator tilt;
    std::ofstream(path) << "an older and much longer export than the one that replaces it\r\n";
    const TLoadedGrid one = makeGrid(1, 1, {{1, 2, 3, 4, 0}});
    ASSERT_EQ(nuboExportText(testing_support::twoWorkers(), one, nullptr, tilt, kTextXyz, false, path, nullptr), S_OK);
    EXPECT_EQ(readText(path), "0.000100 0.000200 0.000300\r\n");

    EXPECT_EQ(nuboExportText(testing_support::twoWorkers(), one, nullptr, tilt, kTextXyz, false, dir.file("missing/st01.xyz"), nullptr), E_FAIL);
}

TEST_F(TextExportTest, UnknownFormatWritesNothing)
{
    const TTiltCompensator tilt;
    for (int32_t format : {3, 31, 33, -1}) {
        EXPECT_EQ(nuboExportText(testing_support::twoWorkers(), rowGrid(), nullptr, tilt, format, false, path, nullptr), E_INVALIDARG) << format;
        EXPECT_FALSE(fileExists(path)) << format;
    }
}

} // namespace

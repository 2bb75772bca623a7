// Grid file to text: lines byte for byte, which records are left out, and the file form's
// refusals.
#include "grid/grid_text_export.h"
#include "grid_test_bytes.h"

#include "core/qls_file_stream.h"
#include "support/temp_dir.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using grid_test::coords;
using testing_support::FailingStream;

namespace {

const std::vector<__QRLPointCoords> kRecords = {
    coords(10000, -25000, 2500, 32767),
    coords(5, -4, 0, 0),                         // intensity 0 is still a line; 0.0005 rounds up
    coords(1, 2, 3, 65535),                      // no valid measure
    coords(7, INT32_MIN, 7, 9),                  // no point
    coords(INT32_MAX, INT32_MIN + 1, 15, 65534),
    coords(-10000, 123456, -1, 1),
};
const std::string kLines = "1.000,-2.500,0.250,32767\r\n"
                           "0.001,-0.000,0.000,0\r\n"
                           "214748.365,-214748.365,0.002,65534\r\n"
                           "-1.000,12.346,-0.000,1\r\n";

TEST(GridText, ValidRecordsBecomeLinesAsTheCFormatPrintsThem)
{
    FailingStream source(0, grid_test::writeGrid(2, 3, kRecords));
    FailingStream destination;
    EXPECT_EQ(convertQrlFileToAscFile(testing_support::twoWorkers(), &source, &destination), 0);
    EXPECT_EQ(destination.content(), kLines);
}

TEST(GridText, ReaderFailureIsTheResult)
{
    std::string file = grid_test::writeGrid(2, 3, kRecords);
    file[0] = 'x';
    FailingStream source(0, file);
    FailingStream destination;
    EXPECT_EQ(convertQrlFileToAscFile(testing_support::twoWorkers(), &source, &destination), kQrlReadBadStartTag);
    EXPECT_EQ(destination.content(), "");
}

TEST(GridText, FileForm)
{
    testing_support::TempDir folder;
    const std::string grid = folder.file("scan.q4s");
    const std::string text = folder.file("scan.txt");
    std::ofstream(grid, std::ios::binary) << grid_test::writeGrid(2, 3, kRecords);

    EXPECT_EQ(convertQrlFileToAscFile(testing_support::twoWorkers(), folder.file("missing.q4s").c_str(), text.c_str()), kQrlAscSourceNotOpened);
    EXPECT_FALSE(QLSFileStream::exists(text.c_str()));
    EXPECT_EQ(convertQrlFileToAscFile(testing_support::twoWorkers(), grid.c_str(), text.c_str()), 0);
    std::stringstream written;
    written << std::ifstream(text, std::ios::binary).rdbuf();
    EXPECT_EQ(written.str(), kLines);
    EXPECT_EQ(convertQrlFileToAscFile(testing_support::twoWorkers(), grid.c_str(), text.c_str()), kQrlAscDestinationNotCreated);
}

} // namespace

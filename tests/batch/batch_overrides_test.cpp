// Per-scanner overrides kept in DataOverrides beside a copy of the program: calibration files
// replacing the archive's, and ValueOverrides.ini changing the pulse-width function and the
// vertical angle of the raw scan conversion.
#include "manager_run.h"
#include "raw/raw_text_export.h"
#include "core/qls_file_stream.h"
#include "support/test_workers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using batch_test::runManager;

constexpr const char* kSerial = "Q410PS300000";

struct BatchOverrides : ::testing::Test {
    testing_support::TempDir programFolder;
    testing_support::TempDir work;
    std::string program;
    std::string serialFolder;

    void SetUp() override
    {
        const fs::path original(QRL_MANAGER_PATH);
        program = programFolder.file("QrlManager");
        fs::copy_file(original, program);
        fs::copy_file(original.parent_path() / "libQrlNubo.so.1", programFolder.file("libQrlNubo.so.1"));
        serialFolder = programFolder.file(std::string("DataOverrides/") + kSerial);
        fs::create_directories(serialFolder);
    }
};

TEST_F(BatchOverrides, CalibrationFileOfTheScannerReplacesTheArchives)
{
    const std::string archive = work.file("survey.q4a");
    ASSERT_EQ(q4sim::writeStationFile(batch_test::smallStation(), archive.c_str()), 0);
    const std::string upperOverride = "<CameraCalibration Width=\"1\"/>\n";
    batch_test::writeText(serialFolder + "/CAMU.cal", upperOverride);

    testing_support::TempDir out;
    const batch_test::RunResult run = runManager({archive, out.path(), "Q4S"}, program);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(batch_test::readText(out.file(std::string("U_") + kSerial + ".cal")), upperOverride);
    // Without CAMD.cal the lower camera's file is the archive's own.
    const std::string lower = batch_test::readText(out.file(std::string("D_") + kSerial + ".cal"));
    EXPECT_NE(lower.find("CameraCalibration"), std::string::npos);
    EXPECT_NE(lower, upperOverride);

    // The program's own folder counts, not the working one: the original program ignores it.
    testing_support::TempDir elsewhere;
    ASSERT_EQ(runManager({archive, elsewhere.path(), "Q4S"}).exitStatus, 0);
    EXPECT_EQ(batch_test::readText(elsewhere.file(std::string("D_") + kSerial + ".cal")), lower);
    EXPECT_NE(batch_test::readText(elsewhere.file(std::string("U_") + kSerial + ".cal")), upperOverride);
}

// The text the converter writes for a raw scan with XYZI chosen, made here with the same
// settings and override.
std::string expectedText(const std::string& raw, const QrlPWFnCoeffsOverrideInfo& override, double verticalDeg,
                         const std::string& scratch)
{
    QLSFileStream source, destination;
    EXPECT_EQ(source.Open(raw.c_str(), QLSFileStream::ofRead), 0);
    EXPECT_EQ(destination.Open(scratch.c_str(), 0x305), 0);
    QrlPWFnCoeffsOverrideInfo copy = override;
    // XYZI leaves GPS alone, drops tilt and asks for the inclination option.
    EXPECT_GE(convertRawFileToAscFile(testing_support::twoWorkers(), &source, &destination, 0x88 | 0x800 | 0x1000, 2.2, nullptr, verticalDeg, &copy), 0);
    EXPECT_EQ(destination.Close(), 0);
    return batch_test::readText(scratch);
}

TEST_F(BatchOverrides, ValueOverridesChangePulseWidthFunctionAndVerticalAngle)
{
    const std::string raw = work.file("scan.q4r");
    ASSERT_EQ(q4sim::writeRawScanFile(batch_test::smallStation().scan, raw.c_str()), 0);
    testing_support::TempDir plainOut;
    ASSERT_EQ(runManager({raw, plainOut.path(), "XYZI"}, program).exitStatus, 0);
    const std::string plain = batch_test::readText(plainOut.file("scan.txt"));
    EXPECT_EQ(plain, expectedText(raw, QrlPWFnCoeffsOverrideInfo(), 0, work.file("plain.txt")));

    batch_test::writeText(serialFolder + "/ValueOverrides.ini",
                          "[EDMFnCoeffs]\r\nUseOverrides=1\r\nOrder=2\r\nA=2,0e-08\r\nB=-5.0e-03\r\nC=400\r\n"
                          "[VerticalAngle]\r\nVertAngDeltaDeg=0,15\r\n");
    testing_support::TempDir overriddenOut;
    const batch_test::RunResult run = runManager({raw, overriddenOut.path(), "XYZI"}, program);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string overridden = batch_test::readText(overriddenOut.file("scan.txt"));

    QrlPWFnCoeffsOverrideInfo override;
    override.use = true;
    override.order = 3;
    override.coefficients[0] = 2.0e-08;
    override.coefficients[1] = -5.0e-03;
    override.coefficients[2] = 400;
    EXPECT_EQ(overridden, expectedText(raw, override, 0.15, work.file("overridden.txt")));
    EXPECT_NE(overridden, plain);
    EXPECT_NE(overridden, expectedText(raw, override, 0, work.file("function-only.txt")));
    EXPECT_NE(overridden, expectedText(raw, QrlPWFnCoeffsOverrideInfo(), 0.15, work.file("angle-only.txt")));
}

} // namespace

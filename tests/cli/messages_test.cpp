// Failure lines say what happened in words, name the input once and keep internal codes for the
// verbose listing and the JSON report.
#include "batch/manager_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

namespace {

TEST(Messages, NameTheInputOnceAndKeepCodesForVerboseAndReport)
{
    testing_support::TempDir folder;
    const std::string whole = folder.file("whole.q4a");
    ASSERT_EQ(q4sim::writeStationFile(batch_test::smallStation(), whole.c_str()), 0);
    const std::string archive = folder.file("room.q4a");
    const std::string bytes = batch_test::readText(whole);
    batch_test::writeText(archive, bytes.substr(0, bytes.size() / 2));

    testing_support::TempDir out;
    const std::string report = out.file("report.json");
    const batch_test::RunResult plain = batch_test::runManager(
        {"-o", out.file("plain"), "--json", report, "-f", "LAS", archive}, QRL_CONVERT_PATH);
    EXPECT_EQ(plain.exitStatus, 1);
    const std::string expected = "qrlconvert: room.q4a: not a readable archive: an entry lies outside the archive "
                                 "(cut short or damaged)";
    EXPECT_EQ(plain.errors, expected + "\n");
    const nlohmann::json json = nlohmann::json::parse(batch_test::readText(report));
    EXPECT_EQ(json["inputs"][0]["errors"][0]["result"], -11) << json.dump();

    const batch_test::RunResult verbose =
        batch_test::runManager({"-v", "-o", out.file("verbose"), "-f", "LAS", archive}, QRL_CONVERT_PATH);
    EXPECT_NE(verbose.errors.find(expected + " (code -11)\n"), std::string::npos) << verbose.errors;

    const batch_test::RunResult manager = batch_test::runManager({archive, out.file("manager"), "LAS"});
    EXPECT_EQ(manager.exitStatus, 1);
    EXPECT_EQ(manager.errors.find("(code"), std::string::npos) << manager.errors;
    EXPECT_NE(manager.errors.find("room.q4a: not a readable archive"), std::string::npos) << manager.errors;
}

// A raw scan cut inside a column's points: the line says which column and where, in both programs.
TEST(Messages, CutRawScanNamesTheColumnAndTheBytes)
{
    testing_support::TempDir folder;
    q4sim::ScanSettings scan;
    scan.columns = 64;
    scan.pointsPerColumn = 100;
    const std::string whole = folder.file("whole.q4r");
    ASSERT_EQ(q4sim::writeRawScanFile(scan, whole.c_str()), 0);
    const std::string bytes = batch_test::readText(whole);
    // Column records of 48 header bytes and 100 measures of 8 bytes end the file.
    constexpr size_t kRecord = 48 + 100 * 8;
    const size_t cut = bytes.size() - 3 * kRecord - 100;
    const std::string scanPath = folder.file("Station001.q4r");
    batch_test::writeText(scanPath, bytes.substr(0, cut));
    const size_t column60Points = bytes.size() - 4 * kRecord + 48;
    const std::string reason = "Station001\\.q4r: column 60 ends beyond the file \\(offset " +
                               std::to_string(column60Points) + ", length 800, file size " +
                               std::to_string(cut) + "\\)";

    testing_support::TempDir out;
    const batch_test::RunResult plain =
        batch_test::runManager({"-o", out.file("plain"), "-f", "XYZ", scanPath}, QRL_CONVERT_PATH);
    EXPECT_EQ(plain.exitStatus, 1);
    EXPECT_TRUE(std::regex_match(plain.errors, std::regex("qrlconvert: " + reason + "\n"))) << plain.errors;
    const batch_test::RunResult verbose =
        batch_test::runManager({"-v", "-o", out.file("verbose"), "-f", "XYZ", scanPath}, QRL_CONVERT_PATH);
    EXPECT_TRUE(std::regex_search(verbose.errors, std::regex("qrlconvert: " + reason + " \\(code -[0-9]+\\)\n")))
        << verbose.errors;
    const batch_test::RunResult manager = batch_test::runManager({scanPath, out.file("manager"), "XYZ"});
    EXPECT_EQ(manager.exitStatus, 1);
    EXPECT_NE(manager.errors.find("QrlManager: Station001.q4r: column 60 ends beyond the file"), std::string::npos)
        << manager.errors;
}

} // namespace

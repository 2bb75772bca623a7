// Failure lines say what happened in words, name the input once and keep internal codes for the
// verbose listing and the JSON report.
#include "batch/manager_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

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

} // namespace

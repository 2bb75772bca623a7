// Per-scanner overrides read from a DataOverrides folder in a stand-in program folder.
#include "app/driver/value_overrides.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* serial = "Q410PS300123";

// Each test gets a fresh temporary program folder holding DataOverrides/<serial>, and a
// ValueOverrides rooted at that folder.
class ValueOverridesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test if the temporary folder could not be made, so nothing is created relative
        // to an empty path.
        ASSERT_FALSE(program.path().empty());
        std::filesystem::create_directories(program.file("DataOverrides/") + serial);
    }
    std::string serialFile(const std::string& name) const
    {
        return program.file("DataOverrides/") + serial + "/" + name;
    }
    void writeIni(const std::string& text, const std::string& name = "ValueOverrides.ini") const
    {
        std::ofstream(serialFile(name)) << text;
    }

    testing_support::TempDir program;
    // Declared after program because members initialise in declaration order, so the folder and
    // its path exist before ValueOverrides is built from them.
    ValueOverrides overrides{program.path()};
};

TEST_F(ValueOverridesTest, PulseWidthFunctionFromTheSerialsFile)
{
    struct Case {
        const char* ini;
        bool use;
        int order;
        double coefficients[5]; // NaN where the file gives none
    };
    const double n = NAN;
    // The stored order is the file's Order plus one, held between 0 and 5: Order=3 gives 4,
    // Order=4 gives 5, Order=40 gives 5 and Order=-7 gives 0, while a missing Order gives 0. Any
    // nonzero UseOverrides turns the overrides on; when it is 0 or absent, or the section is
    // missing, the record reads as unused with order 0 and every coefficient NaN.
    const Case cases[] = {
        {"[EDMFnCoeffs]\nUseOverrides=1\nOrder=3\nA=1.5e-9\nB=-2,5e-4\nC=0.25\nD=120\nE=\n", true, 4,
         {1.5e-9, -2.5e-4, 0.25, 120, n}},
        {"[EDMFnCoeffs]\nUseOverrides=0\nOrder=2\nA=1\nB=2\nC=3\n", false, 0, {n, n, n, n, n}},
        {"[EDMFnCoeffs]\nOrder=2\nA=1\nB=2\nC=3\n", false, 0, {n, n, n, n, n}},
        {"[EDMFnCoeffs]\nUseOverrides=2\nA=1\n", true, 0, {1, n, n, n, n}},
        {"[EDMFnCoeffs]\nUseOverrides=1\nOrder=4\nA=1\nB=2\nC=3\nD=4\nE=5\n", true, 5, {1, 2, 3, 4, 5}},
        // An order the editor cannot make is still bounded by the five coefficients.
        {"[EDMFnCoeffs]\nUseOverrides=1\nOrder=40\nA=x\n", true, 5, {n, n, n, n, n}},
        {"[EDMFnCoeffs]\nUseOverrides=1\nOrder=-7\n", true, 0, {n, n, n, n, n}},
        {"[Other]\nUseOverrides=1\n", false, 0, {n, n, n, n, n}},
    };
    for (const Case& c : cases) {
        writeIni(c.ini);
        QrlPWFnCoeffsOverrideInfo info;
        // Every field starts at a value no case expects, so each check shows GetFnOvInfo overwrote
        // it rather than left it.
        info.use = !c.use;
        info.order = 99;
        info.coefficients[0] = 42;
        overrides.GetFnOvInfo(serial, info);
        EXPECT_EQ(info.use, c.use) << c.ini;
        EXPECT_EQ(info.order, c.order) << c.ini;
        for (int i = 0; i < 5; ++i) {
            if (std::isnan(c.coefficients[i]))
                EXPECT_TRUE(std::isnan(info.coefficients[i])) << c.ini << " #" << i;
            else
                EXPECT_DOUBLE_EQ(info.coefficients[i], c.coefficients[i]) << c.ini << " #" << i;
        }
    }
}

TEST_F(ValueOverridesTest, VerticalAngleCorrection)
{
    struct Case {
        const char* ini;
        double degrees;
    };
    // Comma decimals are accepted; unreadable, empty or NaN text, and a file without the section,
    // all give no correction.
    const Case cases[] = {
        {"[VerticalAngle]\nVertAngDeltaDeg=0,15\n", 0.15}, {"[VerticalAngle]\nVertAngDeltaDeg=-1.5e-2\n", -0.015},
        {"[VerticalAngle]\nVertAngDeltaDeg=abc\n", 0.0},   {"[VerticalAngle]\nVertAngDeltaDeg=\n", 0.0},
        {"[VerticalAngle]\nVertAngDeltaDeg=nan\n", 0.0},   {"[EDMFnCoeffs]\nUseOverrides=1\n", 0.0},
    };
    for (const Case& c : cases) {
        writeIni(c.ini);
        EXPECT_DOUBLE_EQ(overrides.GetVAngCorrectionDeg(serial), c.degrees) << c.ini;
    }
    // A serial without its own folder also gives zero.
    EXPECT_EQ(overrides.GetVAngCorrectionDeg("Q410PS399999"), 0.0);
}

TEST_F(ValueOverridesTest, FileNamesInTheSerialsFolderIgnoreCase)
{
    // The file name differs from ValueOverrides.ini only in case and is still found.
    writeIni("[VerticalAngle]\nVertAngDeltaDeg=2\n", "valueoverrides.INI");
    EXPECT_EQ(overrides.GetVAngCorrectionDeg(serial), 2.0);
    // iniPath returns the name actually present in the folder, not the canonical spelling.
    EXPECT_EQ(overrides.iniPath(serial), serialFile("valueoverrides.INI"));
    std::filesystem::remove(serialFile("valueoverrides.INI"));
    // With no file left, iniPath falls back to ValueOverrides.ini although that file does not
    // exist.
    EXPECT_EQ(overrides.iniPath(serial), serialFile("ValueOverrides.ini"));
}

TEST_F(ValueOverridesTest, HostileSerialsReadNothing)
{
    const char* everything = "[EDMFnCoeffs]\nUseOverrides=1\nOrder=1\nA=1\nB=2\n[VerticalAngle]\nVertAngDeltaDeg=5\n";
    // Files a hostile serial could reach: the override folder itself, the program folder and
    // a folder beside it.
    std::ofstream(program.file("DataOverrides/ValueOverrides.ini")) << everything;
    std::ofstream(program.file("ValueOverrides.ini")) << everything;
    std::filesystem::create_directories(program.file("beside"));
    std::ofstream(program.file("beside/ValueOverrides.ini")) << everything;
    std::ofstream(program.file("DataOverrides/CAMU.cal")) << "<x/>";
    std::ofstream(program.file("beside/CAMU.cal")) << "<x/>";

    using namespace std::string_literals;
    // Empty, dot and parent names, either kind of slash, and a serial with an embedded NUL must
    // each be refused before any path is built, so none of the planted files above is read by the
    // settings or calibration lookups.
    for (const std::string& hostile : {""s, "."s, ".."s, "../beside"s, "a/b"s, "..\\beside"s, "Q4\0"s}) {
        EXPECT_FALSE(isUsableSerial(hostile)) << hostile;
        EXPECT_EQ(overrides.serialFolder(hostile), "") << hostile;
        QrlPWFnCoeffsOverrideInfo info;
        overrides.GetFnOvInfo(hostile, info);
        EXPECT_FALSE(info.use) << hostile;
        EXPECT_EQ(overrides.GetVAngCorrectionDeg(hostile), 0.0) << hostile;
        EXPECT_EQ(overrides.calibrationOverride("U_" + hostile + ".cal"), "") << hostile;
    }
    // A serial that merely starts with dots is still usable.
    EXPECT_TRUE(isUsableSerial("..Q410"));
    EXPECT_EQ(overrides.serialFolder(serial), program.file("DataOverrides/") + serial);

    // Without a known program folder there is no override folder at all.
    const ValueOverrides nowhere{std::string()};
    EXPECT_EQ(nowhere.serialFolder(serial), "");
}

TEST_F(ValueOverridesTest, CalibrationOverridesByCameraLetter)
{
    std::ofstream(serialFile("CAMU.cal")) << "<upper/>";
    std::ofstream(serialFile("camd.CAL")) << "<lower/>";
    struct Case {
        std::string sourceName;
        std::string found;
    };
    // The letter before the underscore picks the file, in either case: U finds CAMU.cal, and D or
    // E find camd.CAL, whose name differs only in case. A blank before the serial is tolerated,
    // while a directory prefix, an unknown serial, an empty serial or a name too short to split
    // finds nothing.
    const Case cases[] = {
        {std::string("U_") + serial + ".cal", serialFile("CAMU.cal")},
        {std::string("u_") + serial + ".CAL", serialFile("CAMU.cal")},
        {std::string("D_") + serial + ".cal", serialFile("camd.CAL")},
        {std::string("E_") + serial + ".cal", serialFile("camd.CAL")},
        {std::string("U_ ") + serial + ".cal", serialFile("CAMU.cal")},
        {"U_Q410PS399999.cal", ""},
        {std::string("/in/U_") + serial + ".cal", ""},
        {"U_.cal", ""},
        {"U", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overrides.calibrationOverride(c.sourceName), c.found) << c.sourceName;
    std::filesystem::remove(serialFile("CAMU.cal"));
    // Once the file is gone the lookup gives empty text instead of a stale path.
    EXPECT_EQ(overrides.calibrationOverride(std::string("U_") + serial + ".cal"), "");
}

TEST(RawSerialNumber, TrimsBlanksAndNulsOfTheField)
{
    struct Case {
        const char field[16];
        const char* serial;
    };
    // Leading NULs and blanks on both sides are dropped, and a field filled to all sixteen bytes
    // yields its first fifteen.
    const Case cases[] = {
        {"Q410PS300123", "Q410PS300123"},
        {"  Q410PS3  ", "Q410PS3"},
        {{'\0', '\0', 'Q', '4', '1', '\0'}, "Q41"},
        {"", ""},
        {"     ", ""},
        // Fifteen characters at most, even without a terminator.
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'}, "ABCDEFGHIJKLMNO"},
    };
    for (const Case& c : cases) {
        // Value-initialised so every byte of the descriptor starts at zero before the field is
        // copied in.
        __QLSRawFileDescriptor descriptor{};
        std::memcpy(descriptor.serialNumber, c.field, sizeof descriptor.serialNumber);
        EXPECT_EQ(rawSerialNumber(descriptor), c.serial);
    }
}

} // namespace

// The pulse-width parameter editor: what it shows, what it saves, its messages, and the
// support button's search for the scanner to edit.
#include "app/driver/override_editor.h"

#include "archive/archive_builder.h"
#include "core/qls_memory_stream.h"
#include "support/temp_dir.h"
#include "tools/q4sim/lib/station_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The serial also names the scanner's folder under DataOverrides, which iniPath relies on.
constexpr const char* serial = "Q410PS300123";

OverrideEditorTarget targetFor(const char* serialField)
{
    OverrideEditorTarget target;
    // At most one byte less than the field's size is copied.
    std::strncpy(target.descriptor.serialNumber, serialField, sizeof target.descriptor.serialNumber - 1);
    // Order 3 uses the first three coefficients; the last two are zero.
    target.instrument.pulseWidthOrder = 3;
    const double coefficients[5] = {2e-8, -0.5, 522.0, 0.0, 0.0};
    std::memcpy(target.instrument.pulseWidthCoefficients, coefficients, sizeof coefficients);
    return target;
}

class OverrideEditorTest : public testing::Test {
protected:
    // Each test starts with an empty DataOverrides folder in a fresh program folder, except where
    // a test removes it.
    void SetUp() override { std::filesystem::create_directory(program.file("DataOverrides")); }

    PulseWidthOverrideEditor editor(const char* serialField = serial)
    {
        // Every message the editor reports is collected in order, so tests can check both text and
        // count.
        return PulseWidthOverrideEditor(overrides, targetFor(serialField),
                                        [this](const std::string& text) { messages.push_back(text); });
    }
    std::string iniPath() const { return program.file("DataOverrides/") + serial + "/ValueOverrides.ini"; }

    testing_support::TempDir program;
    ValueOverrides overrides{program.path()};
    std::vector<std::string> messages;
};

TEST_F(OverrideEditorTest, SavedValuesReachTheConversionAndTheNextEditor)
{
    PulseWidthOverrideEditor first = editor();
    EXPECT_EQ(first.serialInfoText(), "Editing parameters for LS with serial Q410PS300123");
    first.FormShow();
    // Showing makes the scanner's folder; without a file the editor starts empty.
    EXPECT_TRUE(std::filesystem::is_directory(program.file("DataOverrides/") + serial));
    EXPECT_EQ(first.orderIndex(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(first.coefficientText(i), "");
    EXPECT_FALSE(first.useOverrides());

    // Index 1 enables only the first two coefficients, so the third text set below is ignored on
    // save.
    first.setOrderIndex(1);
    first.setCoefficientText(0, "0.5");
    first.setCoefficientText(1, "-1");
    first.setCoefficientText(2, "7"); // beyond a straight line: not saved
    first.setUseOverrides(true);
    first.Ok();
    EXPECT_TRUE(messages.empty());

    const platform::IniFile ini(iniPath());
    // The file keeps the order index as shown, 1, and the values in exponent form with six
    // decimals.
    EXPECT_EQ(ini.ReadString("EDMFnCoeffs", "Order", "?"), "1");
    EXPECT_EQ(ini.ReadString("EDMFnCoeffs", "A", "?"), "5.000000e-01");
    EXPECT_EQ(ini.ReadString("EDMFnCoeffs", "B", "?"), "-1.000000e+00");
    for (const char* key : {"C", "D", "E"})
        EXPECT_EQ(ini.ReadString("EDMFnCoeffs", key, "?"), "") << key;
    EXPECT_EQ(ini.ReadString("EDMFnCoeffs", "UseOverrides", "?"), "1");

    QrlPWFnCoeffsOverrideInfo info;
    overrides.GetFnOvInfo(serial, info);
    EXPECT_TRUE(info.use);
    // For the conversion, the saved index 1 is read back as order 2.
    EXPECT_EQ(info.order, 2);
    EXPECT_EQ(info.coefficients[0], 0.5);
    EXPECT_EQ(info.coefficients[1], -1.0);

    PulseWidthOverrideEditor second = editor();
    second.FormShow();
    EXPECT_EQ(second.orderIndex(), 1);
    // A reopened editor shows the saved values in fixed-point form.
    EXPECT_EQ(second.coefficientText(0), "0.500000");
    EXPECT_EQ(second.coefficientText(1), "-1.000000");
    EXPECT_EQ(second.coefficientText(2), "");
    EXPECT_TRUE(second.useOverrides());

    // Other sections of the file survive a save; a comma is read as a decimal point.
    std::ofstream(iniPath(), std::ios::app) << "[VerticalAngle]\nVertAngDeltaDeg=0,15\n";
    second.setOrderIndex(3);
    // "0,25" is saved as 0.25, and "junk" cannot be read, so it is saved as an empty string.
    second.setCoefficientText(2, "0,25");
    second.setCoefficientText(3, "junk");
    second.setUseOverrides(false);
    second.Ok();
    const platform::IniFile after(iniPath());
    EXPECT_EQ(after.ReadString("EDMFnCoeffs", "Order", "?"), "3");
    EXPECT_EQ(after.ReadString("EDMFnCoeffs", "C", "?"), "2.500000e-01");
    EXPECT_EQ(after.ReadString("EDMFnCoeffs", "D", "?"), "");
    EXPECT_EQ(after.ReadString("EDMFnCoeffs", "UseOverrides", "?"), "0");
    // The appended section is still read after the save, and its comma value gives 0.15.
    EXPECT_DOUBLE_EQ(overrides.GetVAngCorrectionDeg(serial), 0.15);
    overrides.GetFnOvInfo(serial, info);
    EXPECT_FALSE(info.use);
    EXPECT_TRUE(messages.empty());
}

TEST_F(OverrideEditorTest, OrdersAndCoefficientsAsShown)
{
    struct Case {
        int order;
        int index;
    };
    // Orders 1 to 3 show as the same index and order 4 as -1. Anything else, negative, 0 or above
    // 4, shows as 0.
    const Case cases[] = {{-5, 0}, {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}, {5, 0}, {99, 0}};
    const double values[5] = {0.0, 0.5, 2.5e-7, -1234.5, NAN};
    // Zero and the very small value show in exponent form, the others in fixed point; NaN shows as
    // an empty field.
    const char* texts[5] = {"0.000000e+00", "0.500000", "2.500000e-07", "-1234.500000", ""};
    for (const Case& c : cases) {
        PulseWidthOverrideEditor shown = editor();
        shown.ShowTheseValues(c.order, values);
        EXPECT_EQ(shown.orderIndex(), c.index) << c.order;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(shown.coefficientText(i), texts[i]) << c.order << " #" << i;
    }
}

TEST_F(OverrideEditorTest, EditsEnabledByOrder)
{
    struct Case {
        int index;
        bool enabled[5];
    };
    // An order index enables the first index + 1 fields; index 0 and -1 enable none.
    const Case cases[] = {
        {-1, {false, false, false, false, false}}, {0, {false, false, false, false, false}},
        {1, {true, true, false, false, false}},    {2, {true, true, true, false, false}},
        {3, {true, true, true, true, false}},
    };
    PulseWidthOverrideEditor shown = editor();
    for (const Case& c : cases) {
        shown.setOrderIndex(c.index);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(shown.coefficientEnabled(i), c.enabled[i]) << c.index << " #" << i;
    }
    // Indexes outside the five fields are reported as disabled rather than failing.
    EXPECT_FALSE(shown.coefficientEnabled(5));
    EXPECT_FALSE(shown.coefficientEnabled(-1));
}

TEST_F(OverrideEditorTest, ValuesFromTheRawScanAreShownNotSaved)
{
    PulseWidthOverrideEditor shown = editor();
    // The instrument's order 3 is shown as index 2, next to its first three coefficients; nothing
    // is written to the file.
    shown.GetValsFromQ4A();
    EXPECT_EQ(shown.orderIndex(), 2);
    EXPECT_EQ(shown.coefficientText(0), "2.000000e-08");
    EXPECT_EQ(shown.coefficientText(1), "-0.500000");
    EXPECT_EQ(shown.coefficientText(2), "522.000000");
    EXPECT_FALSE(std::filesystem::exists(iniPath()));
}

TEST_F(OverrideEditorTest, WithoutTheOverrideFolderNothingIsSaved)
{
    std::filesystem::remove(program.file("DataOverrides"));
    PulseWidthOverrideEditor shown = editor();
    shown.FormShow();
    shown.setOrderIndex(1);
    shown.setCoefficientText(0, "1");
    shown.setCoefficientText(1, "2");
    shown.Ok();
    const std::string message = "Error: could not create 'DataOverrides' subfolder.";
    // Both FormShow and Ok fail to make the scanner's folder, so the same message is reported
    // twice and DataOverrides stays absent.
    EXPECT_EQ(messages, (std::vector<std::string>{message, message}));
    EXPECT_FALSE(std::filesystem::exists(program.file("DataOverrides")));

    // A serial that cannot name a folder gets the same answer and makes nothing.
    std::filesystem::create_directory(program.file("DataOverrides"));
    messages.clear();
    // With ".." as serial, DataOverrides/../ValueOverrides.ini would resolve to the program folder
    // itself. The test expects the message instead and no file there.
    PulseWidthOverrideEditor hostile = editor("..");
    hostile.Ok();
    EXPECT_EQ(messages, std::vector<std::string>{message});
    EXPECT_FALSE(std::filesystem::exists(program.file("ValueOverrides.ini")));
}

// The support button's checks, on archives of the synthetic scanner.
class OverrideTargetTest : public testing::Test {
protected:
    std::string station(const std::string& name, const std::string& serialNumber)
    {
        q4sim::StationSettings settings;
        settings.scan.columns = 8;
        settings.scan.pointsPerColumn = 10;
        settings.scan.serialNumber = serialNumber;
        const std::string path = dir.file(name);
        EXPECT_EQ(q4sim::writeStationFile(settings, path.c_str()), 0);
        return path;
    }
    std::string find(const std::string& path)
    {
        // Each lookup lists the one file and selects it, since the search works on the selected
        // main list item.
        FileLists lists;
        lists.AddItem(path, -1);
        lists.mainList().select(0);
        return findOverrideEditorTarget(lists, target);
    }

    testing_support::TempDir dir;
    OverrideEditorTarget target;
};

TEST_F(OverrideTargetTest, MessagesBeforeTheEditorOpens)
{
    FileLists lists;
    // The checks run in order: an empty list, then nothing selected, then a missing file.
    EXPECT_EQ(findOverrideEditorTarget(lists, target), "Load an Q4A file first.");
    lists.AddItem(dir.file("a.q4a"), -1);
    EXPECT_EQ(findOverrideEditorTarget(lists, target), "Select an Q4A file from the list.");
    EXPECT_EQ(find(dir.file("a.q4a")), dir.file("a.q4a") + ": file not found.");

    const std::string notes = dir.file("notes.q4a");
    {
        QLSMemoryStream text;
        text.Write("notes", 5);
        QLSArchiveFileBuilder builder;
        builder.Add(&text, "notes.txt", "");
        ASSERT_EQ(builder.SaveTo(notes.c_str()), 0);
    }
    EXPECT_EQ(find(notes), "Could not find any raw scan (Q4R).");
    std::ofstream(dir.file("junk.q4a")) << "not an archive";
    // A file that is not an archive gets the same message as an archive with no raw scan.
    EXPECT_EQ(find(dir.file("junk.q4a")), "Could not find any raw scan (Q4R).");

    // An empty serial, "..", and a serial with path separators are all refused as not found.
    EXPECT_EQ(find(station("blank.q4a", "")), "Serial number not found.");
    EXPECT_EQ(find(station("dots.q4a", "..")), "Serial number not found.");
    EXPECT_EQ(find(station("slash.q4a", "Q410/../x")), "Serial number not found.");

    // An empty result means the target is filled in: the raw scan's serial and its pulse-width
    // order.
    EXPECT_EQ(find(station("good.q4a", serial)), "");
    EXPECT_EQ(rawSerialNumber(target.descriptor), serial);
    EXPECT_EQ(target.instrument.pulseWidthOrder, 3);
}

} // namespace

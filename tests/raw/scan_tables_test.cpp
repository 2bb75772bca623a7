// Scan mode and resolution tables at their ends and beyond, and instrument types from serials.
#include "raw/scan_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScanTables, ScanModesMapToResolutionsAndTurns)
{
    // One row per scan mode: the resolutions it maps to, and the column, scan and point counts
    // derived from them.
    struct Case {
        int32_t mode;
        __QLSHorizontalResolution horizontal;
        __QLSVerticalResolution vertical;
        int columns;
        int scans;
        int points;
    };
    // Modes 0 to 7 fill the table, where mode 0 has no horizontal resolution but the full vertical
    // one; -1 and 8, just outside it, give unknown resolutions, zero columns and points, and one
    // scan per profile.
    const Case cases[] = {
        {0, hrNone, vr4000, 0, 4, 4000},       {1, hr500, vr500, 500, 1, 500},
        {2, hr1000, vr500, 1000, 1, 500},      {3, hr2000, vr500, 2000, 1, 500},
        {4, hr4000, vr1000, 4000, 1, 1000},    {5, hr8000, vr2000, 8000, 2, 2000},
        {6, hr16000, vr4000, 16000, 4, 4000},  {7, hr32000, vr4000, 32000, 4, 4000},
        {-1, hrUnknown, vrUnknown, 0, 1, 0},   {8, hrUnknown, vrUnknown, 0, 1, 0},
    };
    for (const Case& tc : cases) {
        const auto mode = __QLSScanMode(tc.mode);
        EXPECT_EQ(scanHorizontalResolution(mode), tc.horizontal) << "mode " << tc.mode;
        EXPECT_EQ(scanVerticalResolution(mode), tc.vertical) << "mode " << tc.mode;
        // The counts are taken from the resolutions the mode gave, so a wrong entry in either
        // table fails the row.
        EXPECT_EQ(scanHorizontalColumns(scanHorizontalResolution(mode)), tc.columns) << "mode " << tc.mode;
        EXPECT_EQ(scanGetScansPerProfile(scanVerticalResolution(mode)), tc.scans) << "mode " << tc.mode;
        EXPECT_EQ(scanGetPointsPerProfile(scanVerticalResolution(mode)), tc.points) << "mode " << tc.mode;
    }
}

TEST(ScanTables, ResolutionCodesOutsideTheTablesGiveNothing)
{
    // Codes past the ends of the tables give zero columns and points, while scans per profile
    // falls back to 1, as for the unknown resolution.
    EXPECT_EQ(scanHorizontalColumns(__QLSHorizontalResolution(8)), 0);
    EXPECT_EQ(scanGetScansPerProfile(__QLSVerticalResolution(4)), 1);
    EXPECT_EQ(scanGetPointsPerProfile(__QLSVerticalResolution(4)), 0);
    EXPECT_EQ(scanGetPointsPerProfile(__QLSVerticalResolution(INT32_MIN)), 0);
}

TEST(ScanTables, InstrumentTypeNameAndModelFromSerial)
{
    struct Case {
        const char* serial;
        unsigned type;
        const char* name;
        const char* model;
    };
    // In these cases only '3' or '2' as character 6, after a known prefix, gives a nonzero type; a
    // wrong prefix, another digit, a serial too short, an empty one or null give type 0, which is
    // named like type 4.
    const Case cases[] = {
        {"Q410PS300000", 4, "Quarlo Q410", "QLO-Q410/2B-CAM"},
        {"Q41NPS300000", 5, "Quarlo Q410", "QLO-Q410/2B"},
        {"Q205PS300000", 6, "Quarlo Q205", "QLO-Q205/2B-CAM"},
        {"Q20NPS300000", 7, "Quarlo Q205", "QLO-Q205/2B"},
        {"Q410PS200000", 2, "Quarlo Q410", "QLO-Q410/PROTO2"},
        {"Q410PS100000", 0, "Quarlo Q410", "QLO-Q410/2B-CAM"},
        {"Q205PS900000", 0, "Quarlo Q410", "QLO-Q410/2B-CAM"},
        {"Q910PS300000", 0, "Quarlo Q410", "QLO-Q410/2B-CAM"},
        {"Q410PS3", 4, "Quarlo Q410", "QLO-Q410/2B-CAM"},
        {"Q41", 0, "Quarlo Q410", "QLO-Q410/2B-CAM"},  // too short to carry character 6
        {"", 0, "Quarlo Q410", "QLO-Q410/2B-CAM"},
        {nullptr, 0, "Quarlo Q410", "QLO-Q410/2B-CAM"},
    };
    for (const Case& tc : cases) {
        const std::string label = tc.serial ? tc.serial : "(null)";
        // The name and model are looked up from the type alone, so the serial matters only through
        // the type it yields.
        const unsigned type = rawGetInstrumentTypeFromSerial(tc.serial);
        EXPECT_EQ(type, tc.type) << label;
        EXPECT_STREQ(rawGetScannerName(type), tc.name) << label;
        EXPECT_STREQ(rawGetScannerModel(type), tc.model) << label;
    }
    EXPECT_EQ(rawGetInstrumentTypeFromSerial(kRawDefaultSerial), kInstrumentQ410Cam);
    // A type outside the table, such as 99, gets the same model as type 0.
    EXPECT_STREQ(rawGetScannerModel(99), "QLO-Q410/2B-CAM");
}

} // namespace

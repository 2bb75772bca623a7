// File types told from names: the mask table, any case, the whole name.
#include "app/driver/file_types.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTypes, NameMasksInAnyCase)
{
    struct Case {
        const char* name;
        TQFileType type;
    };
    // The extension is matched in any case, and only at the very end of the whole name. A name
    // that is nothing but the extension still has a type, while a bare "q4a" with no dot has none.
    const Case cases[] = {
        {"station.q4a", ftArchive},
        {"STATION.Q4A", ftArchive},
        {"/data/run 1/station.Q4a", ftArchive},
        {"scan.q4r", ftRawScan},
        {"U_Q410PS300000-120000000.q4i", ftCameraImage},
        {"cloud.Q4S", ftGrid},
        {"U_serial.CAL", ftCalibration},
        {"scan.q4m", ftScanNotes},
        {"notes.txt", ftText},
        {".q4a", ftArchive},
        // The extension must end the name.
        {"station.q4a.bak", ftUnknown},
        {"station.q4", ftUnknown},
        {"station_q4a", ftUnknown},
        {"q4a", ftUnknown},
        {"", ftUnknown},
        {"picture.jpeg", ftUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getFileTypeFromName(c.name), c.type) << c.name;
}

TEST(FileTypes, EmbeddedNulIsNoType)
{
    using namespace std::string_view_literals;
    // Given a string_view, the test sees the whole view past the NUL. So neither a known extension
    // before the NUL nor one after it gives a type.
    EXPECT_EQ(getFileTypeFromName("a.q4a\0.exe"sv), ftUnknown);
    EXPECT_EQ(getFileTypeFromName("a.exe\0.q4a"sv), ftUnknown);
}

} // namespace

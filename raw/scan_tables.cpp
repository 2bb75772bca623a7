// Scan mode, resolution and instrument tables.
#include "raw/scan_tables.h"

namespace {

// One row per scan mode, indexed by the stored mode code. Each row gives the horizontal and
// vertical resolution that the mode stands for.
struct ScanModeEntry {
    __QLSHorizontalResolution horizontal;
    __QLSVerticalResolution vertical;
};

// Trace for mode 4: it gives hr4000 and vr1000. scanHorizontalColumns turns hr4000 into 4000
// columns, and scanGetPointsPerProfile turns vr1000 into 1000 points.
constexpr ScanModeEntry kScanModes[kScanModeCount] = {
    {hrNone, vr4000}, {hr500, vr500},   {hr1000, vr500},  {hr2000, vr500},
    {hr4000, vr1000}, {hr8000, vr2000}, {hr16000, vr4000}, {hr32000, vr4000},
};

// Indexed by __QLSHorizontalResolution. hrNone (7) maps to 0 columns, the same answer an unknown
// code gets.
constexpr int kColumnsPerTurn[] = {500, 1000, 2000, 4000, 8000, 16000, 32000, 0};
// vr2000 is taken in two interleaved scans and vr4000 in four. vr500 and vr1000 each take one
// scan.
constexpr int kScansPerProfile[] = {1, 1, 2, 4};
constexpr int kPointsPerProfile[] = {500, 1000, 2000, 4000};

// The upper bound comes from the array's own size, so a table and its check cannot disagree.
// Negative codes such as hrUnknown (-1) fail the first test.
template <typename Table>
constexpr bool inTable(int32_t index, const Table& table)
{
    return index >= 0 && index < int32_t(sizeof table / sizeof table[0]);
}

struct InstrumentTexts {
    unsigned type;
    const char* name;
    const char* model;
};

constexpr InstrumentTexts kInstruments[] = {
    {kInstrumentQ410Proto, "Quarlo Q410", "QLO-Q410/PROTO2"},
    {kInstrumentQ410, "Quarlo Q410", "QLO-Q410/2B"},
    {kInstrumentQ205Cam, "Quarlo Q205", "QLO-Q205/2B-CAM"},
    {kInstrumentQ205, "Quarlo Q205", "QLO-Q205/2B"},
};
constexpr InstrumentTexts kOtherInstrument = {kInstrumentQ410Cam, "Quarlo Q410", "QLO-Q410/2B-CAM"};

// A linear search over the listed types. Any other type, including the 0 returned for an
// unreadable serial, falls back to kOtherInstrument, so the name and model getters never return
// null.
const InstrumentTexts& instrumentTexts(unsigned type)
{
    for (const InstrumentTexts& entry : kInstruments)
        if (entry.type == type)
            return entry;
    return kOtherInstrument;
}

} // namespace

__QLSHorizontalResolution scanHorizontalResolution(__QLSScanMode mode)
{
    return inTable(mode, kScanModes) ? kScanModes[mode].horizontal : hrUnknown;
}

__QLSVerticalResolution scanVerticalResolution(__QLSScanMode mode)
{
    return inTable(mode, kScanModes) ? kScanModes[mode].vertical : vrUnknown;
}

int scanHorizontalColumns(__QLSHorizontalResolution resolution)
{
    return inTable(resolution, kColumnsPerTurn) ? kColumnsPerTurn[resolution] : 0;
}

int scanGetScansPerProfile(__QLSVerticalResolution resolution)
{
    return inTable(resolution, kScansPerProfile) ? kScansPerProfile[resolution] : 1;
}

int scanGetPointsPerProfile(__QLSVerticalResolution resolution)
{
    return inTable(resolution, kPointsPerProfile) ? kPointsPerProfile[resolution] : 0;
}

unsigned rawGetInstrumentTypeFromSerial(const char* serial)
{
    if (serial == nullptr)
        return 0;
    // Checking the first six characters for a terminator keeps the later reads of indices 1, 3 and
    // 6 inside the string. A six-character serial has its terminator at index 6, which matches
    // neither '2' nor '3', so it gives 0.
    for (int i = 0; i < 6; ++i)
        if (serial[i] == '\0')
            return 0;
    // A '2' at index 6 selects the prototype whatever the other characters are. For
    // kRawDefaultSerial, index 6 is '3', index 1 is '4' and index 3 is '0' rather than 'N', so it
    // gives kInstrumentQ410Cam.
    if (serial[6] == '2')
        return kInstrumentQ410Proto;
    if (serial[6] != '3')
        return 0;
    if (serial[1] == '4')
        return serial[3] == 'N' ? kInstrumentQ410 : kInstrumentQ410Cam;
    if (serial[1] == '2')
        return serial[3] == 'N' ? kInstrumentQ205 : kInstrumentQ205Cam;
    return 0;
}

const char* rawGetScannerName(unsigned instrumentType)
{
    return instrumentTexts(instrumentType).name;
}

const char* rawGetScannerModel(unsigned instrumentType)
{
    return instrumentTexts(instrumentType).model;
}

// Fixed tables behind the small codes of a raw scan: scan modes, the resolutions they stand for,
// and the instrument type, scanner name and model read from a serial number.
#pragma once

#include <cstdint>

// The scan mode stored in a descriptor, 0 to 7.
enum __QLSScanMode : int32_t {};
constexpr int32_t kScanModeCount = 8;

// Columns of a full turn; hrNone (scan mode 0) has no defined turn.
enum __QLSHorizontalResolution : int32_t {
    hrUnknown = -1,
    hr500 = 0,
    hr1000 = 1,
    hr2000 = 2,
    hr4000 = 3,
    hr8000 = 4,
    hr16000 = 5,
    hr32000 = 6,
    hrNone = 7,
};

// Points per profile; 2000 are taken in two interleaved passes and 4000 in four.
enum __QLSVerticalResolution : int32_t {
    vrUnknown = -1,
    vr500 = 0,
    vr1000 = 1,
    vr2000 = 2,
    vr4000 = 3,
};

// Codes outside the tables (they come from files) give hrUnknown or vrUnknown, 0 columns,
// 1 scan per profile and 0 points per profile.
__QLSHorizontalResolution scanHorizontalResolution(__QLSScanMode mode);
__QLSVerticalResolution scanVerticalResolution(__QLSScanMode mode);
int scanHorizontalColumns(__QLSHorizontalResolution resolution);
int scanGetScansPerProfile(__QLSVerticalResolution resolution);
int scanGetPointsPerProfile(__QLSVerticalResolution resolution);

// Instrument types: the model number of a grid file.
constexpr unsigned kInstrumentQ410Proto = 2;
constexpr unsigned kInstrumentQ410Cam = 4;
constexpr unsigned kInstrumentQ410 = 5;
constexpr unsigned kInstrumentQ205Cam = 6;
constexpr unsigned kInstrumentQ205 = 7;

// Written for a raw scan that carries no serial number.
constexpr char kRawDefaultSerial[] = "Q410PS300000";

// Characters 6, 1 and 3 of the serial decide; a null or shorter serial gives type 0.
unsigned rawGetInstrumentTypeFromSerial(const char* serial);
// "Quarlo Q410" or "Quarlo Q205"; any type not in the table is a "Quarlo Q410".
const char* rawGetScannerName(unsigned instrumentType);
// "QLO-Q410/PROTO2", "QLO-Q410/2B", "QLO-Q205/2B-CAM", "QLO-Q205/2B", else "QLO-Q410/2B-CAM".
const char* rawGetScannerModel(unsigned instrumentType);

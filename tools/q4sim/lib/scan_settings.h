// What the synthetic scanner is asked to record: file version, scan mode, sizes, passes, the
// instrument's calibration, the share of each kind of failed measure, the seed and the scene.
#pragma once

#include "tools/q4sim/lib/pose.h"
#include "tools/q4sim/lib/scene.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace q4sim {

// The calibration written into the instrument block (lengths in micrometres, angles in
// millidegrees, ranges in 0.1 mm). Versions before 4 store none, and the reader then works
// without one; versions up to 12 are read with fixed range limits whatever is stored here.
struct Calibration {
    int32_t verticalZeroOffset = 0;
    int32_t distanceOffset = 1500;
    int32_t offsetX = 1200, offsetY = -800, offsetZ = 2500;  // optical centre
    int32_t secondOffsetX = 300, secondOffsetY = -450;       // version 14 geometry
    // Empty (all zero) or kRawCorrectionTableSize entries indexed along the column.
    std::vector<int32_t> distanceCorrection = standardCorrectionTable();
    std::array<int32_t, 4> passVerticalStartOffset{};
    // Number of coefficients (2 to 5 for a function; 0 for none), highest power first. The
    // standard one is a parabola falling from 522 at pulse width 0 to 2 at 65535.
    int32_t pulseWidthOrder = 3;
    std::array<double, 5> pulseWidthCoefficients = standardPulseWidthFunction();
    double gamma = 2.2;
    int32_t minimumRange = 20000, maximumRange = 3300000;
    // Instrument data bytes stored in the file, at most 16128; the reader takes the rest as zero.
    uint32_t dataSize = 16128;

    static std::vector<int32_t> standardCorrectionTable();
    static std::array<double, 5> standardPulseWidthFunction();
};

// Share (0 to 1) of the measures recorded as failed in each way the format knows; together
// at most 1.
struct InvalidShares {
    double noEcho = 0;           // no distance, pulse width 0
    double weakEcho = 0;         // no distance, a pulse width
    double invalidDistance = 0;  // the invalid-distance mark
    double wrongPulse = 0;       // a pulse width of 0x7FFFFFFF or more
    double tooShort = 0;         // below the minimum range the reader uses
    double tooLong = 0;          // above the maximum range the reader uses
    double total() const { return noEcho + weakEcho + invalidDistance + wrongPulse + tooShort + tooLong; }
};

struct Gps {
    bool present = false;
    double latitude = 0, longitude = 0;  // degrees
    double altitude = 0;                 // metres
};

struct ScanSettings {
    uint32_t version = 14;
    int32_t mode = 6;
    // Column records in the file; passes consecutive records make one grid column.
    int32_t columns = 64;
    int32_t pointsPerColumn = 100;
    // 1, 2 or 4; 0 takes the scan mode's (versions before 7 must use the mode's).
    int32_t passes = 0;
    // Vertical start difference between consecutive passes, 23 or 45 millidegrees; 0 takes
    // 23 for four passes and for scan mode 5, else 45.
    int32_t passStep = 0;

    double horizontalStartDeg = 0;
    double horizontalSpanDeg = 360;  // covered by all grid columns, turning continuously
    int32_t verticalStart = 45000;   // millidegrees from the zenith, of the first pass
    int32_t verticalSpan = 90000;    // millidegrees; versions before 14 must use 90000

    Calibration instrument;
    InvalidShares invalid;
    uint64_t seed = 1;
    // Standard deviation in metres of the Gaussian error added to each distance along its ray,
    // drawn from the seed like the failed measures.
    double rangeNoise = 0;
    Scene scene = Scene::standardRoom();
    Pose pose;
    Gps gps;

    std::string serialNumber = "Q410PS300000";  // at most 15 characters; from version 10
    std::string scanFirmware = "2.4.1";         // at most 8 characters; from version 11
    std::string edmFirmware = "1.7.0";
    int64_t startTime = 1767225600;
    int64_t endTime = 1767226500;
    uint32_t edmTemperature = 245;  // 0.1 degree Celsius

    // The pass count the file will carry (the mode's when passes is 0), and the pass step.
    int32_t effectivePasses() const;
    int32_t effectivePassStep() const;
};

// Null when the settings can be written, else what is wrong with them in one line.
const char* checkScanSettings(const ScanSettings& settings);

} // namespace q4sim

// Defaults and field checks of a synthetic scan.
#include "tools/q4sim/lib/scan_settings.h"

#include "raw/raw_layout.h"
#include "raw/scan_tables.h"

#include <cmath>

namespace q4sim {

namespace {

// The upper column count, 1048576, as the check's message states.
constexpr int32_t kMaxColumns = 1 << 20;
// Pulse widths beyond what a 32-bit distance can hold are kept away from the special marks.
constexpr int32_t kMaxRange = 0x7FFF0000;
// The limit is in metres; the check's message states it in millimetres.
constexpr double kMaxRangeNoise = 1;  // metres

int32_t modePasses(int32_t mode)
{
    // A mode's pass count follows from its vertical resolution.
    return scanGetScansPerProfile(scanVerticalResolution(__QLSScanMode(mode)));
}

// NaN fails both comparisons and is not a share.
bool isShare(double share) { return share >= 0 && share <= 1; }

} // namespace

std::vector<int32_t> Calibration::standardCorrectionTable()
{
    // A slow ripple of a few tenths of a millimetre along the column, as mirror calibrations have.
    std::vector<int32_t> table(kRawCorrectionTableSize);
    // The table is deterministic: entry 0 is 350 × sin 0 + 120 × cos 0 = 120.
    for (int i = 0; i < kRawCorrectionTableSize; ++i)
        table[i] = int32_t(std::lround(350 * std::sin(i * 0.0031) + 120 * std::cos(i * 0.017)));
    return table;
}

std::array<double, 5> Calibration::standardPulseWidthFunction()
{
    // The coefficients are highest power first, as the linear check in makeInstrument reads them.
    // Together they make k(x − 65535)² + 2, which gives 522 at width 0 and 2 at 65535; the last
    // two coefficients are 0.
    const double top = 65535, k = 520 / (top * top);
    return {k, -2 * k * top, k * top * top + 2, 0, 0};
}

// A pass count of 0 means the mode's own count.
int32_t ScanSettings::effectivePasses() const { return passes != 0 ? passes : modePasses(mode); }

int32_t ScanSettings::effectivePassStep() const
{
    if (passStep != 0)
        return passStep;
    // Without an explicit step, 4 passes or mode 5 use 23 millidegrees and the rest use 45.
    return effectivePasses() == 4 || mode == 5 ? 23 : 45;
}

const char* checkScanSettings(const ScanSettings& settings)
{
    if (settings.version < kRawVersionMin || settings.version > kRawVersionMax)
        return "the file version must be 1 to 14";
    if (settings.mode < 0 || settings.mode >= kScanModeCount)
        return "the scan mode must be 0 to 7";
    // The pass count is checked before the column modulo below uses effectivePasses.
    if (settings.passes != 0 && settings.passes != 1 && settings.passes != 2 && settings.passes != 4)
        return "the pass count must be 1, 2 or 4";
    if (settings.version < kRawVersionWithResolutions && settings.passes != 0 && settings.passes != modePasses(settings.mode))
        return "files before version 7 take their pass count from the scan mode";
    if (settings.passStep != 0 && settings.passStep != 23 && settings.passStep != 45)
        return "the pass step must be 23 or 45 millidegrees";
    if (settings.columns < 1 || settings.columns > kMaxColumns)
        return "the column count must be 1 to 1048576";
    // Only 2 and 4 passes can leave columns over; the messages are fixed texts, so each names its count.
    if (settings.columns % settings.effectivePasses() != 0)
        return settings.effectivePasses() == 2 ? "the column count must be a multiple of the pass count, 2"
                                               : "the column count must be a multiple of the pass count, 4";
    if (settings.pointsPerColumn < 1 || settings.pointsPerColumn > kRawMaxPointsPerColumn)
        return "the points per column must be 1 to 1000";
    // Written as a negated range so that a NaN span is refused too.
    if (!(settings.horizontalSpanDeg > 0 && settings.horizontalSpanDeg <= 360) || !std::isfinite(settings.horizontalStartDeg))
        return "the horizontal span must be above 0 and at most 360 degrees";
    if (settings.version < kRawVersionWithFreeSpan && settings.verticalSpan != int32_t(kRawFullVerticalSpan))
        return "files before version 14 need a vertical span of 90000 millidegrees";
    // The sum is taken in 64 bits so that a large start plus span cannot overflow.
    if (settings.verticalStart < 1 || settings.verticalSpan < 1 || int64_t(settings.verticalStart) + settings.verticalSpan > 360000)
        return "the vertical start and span must lie within 1 to 360000 millidegrees";
    const Calibration& c = settings.instrument;
    if (!c.distanceCorrection.empty() && c.distanceCorrection.size() != size_t(kRawCorrectionTableSize))
        return "the distance correction table must be empty or hold 4000 entries";
    if (c.pulseWidthOrder < 0 || c.pulseWidthOrder > kRawPulseWidthCoefficientCount)
        return "the pulse-width function order must be 0 to 5";
    if (c.minimumRange < 0 || c.minimumRange >= c.maximumRange || c.maximumRange > kMaxRange)
        return "the range limits must satisfy 0 <= minimum < maximum <= 2147418112";
    if (c.dataSize > kRawInstrumentDataSize)
        return "the instrument data size must be at most 16128";
    const InvalidShares& s = settings.invalid;
    if (!isShare(s.noEcho) || !isShare(s.weakEcho) || !isShare(s.invalidDistance) || !isShare(s.wrongPulse) ||
        !isShare(s.tooShort) || !isShare(s.tooLong) || !(s.total() <= 1 + 1e-12))
        return "the invalid shares must each be 0 to 1 and together at most 1";
    if (!(settings.rangeNoise >= 0 && settings.rangeNoise <= kMaxRangeNoise))
        return "the range noise must be 0 to 1000 millimetres";
    if (!std::isfinite(settings.pose.heading))
        return "the heading must be a finite angle";
    if (!settings.scene.isFree(settings.pose.position))
        return "the scanner must stand inside the room and outside every obstacle";
    if (settings.pose.tilted) {
        double sa = std::sin(settings.pose.aboutX), sb = std::sin(settings.pose.aboutY);
        // Each angle must be below 0.5 radians, and the squared sines must sum to less than 1.
        if (!(std::fabs(settings.pose.aboutX) < 0.5 && std::fabs(settings.pose.aboutY) < 0.5 && sa * sa + sb * sb < 1))
            return "the tilt angles must be below 0.5 radians";
    }
    if (settings.gps.present &&
        !(std::fabs(settings.gps.latitude) <= 90 && std::fabs(settings.gps.longitude) <= 180 && std::isfinite(settings.gps.altitude)))
        return "the GPS position must have a latitude within 90 and a longitude within 180 degrees";
    // These lengths keep the texts within the descriptor fields that copyText fills.
    if (settings.serialNumber.size() > 15)
        return "the serial number must have at most 15 characters";
    if (settings.scanFirmware.size() > 8 || settings.edmFirmware.size() > 8)
        return "the firmware texts must have at most 8 characters";
    return nullptr;
}

} // namespace q4sim

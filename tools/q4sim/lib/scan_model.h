// The synthetic scanner's forward model: for every measure of a scan, the ray the raw scan
// reader will turn it into, the surface of the scene that ray meets, and the distance and
// pulse width that make the reader put the point on that surface with its reflectance.
#pragma once

#include "raw/raw_layout.h"
#include "tools/q4sim/lib/pulse_width_encoder.h"
#include "tools/q4sim/lib/scan_settings.h"

#include <array>
#include <cstdint>

namespace q4sim {

// How a measure was recorded as failed, or not.
enum class Defect { none, noEcho, weakEcho, invalidDistance, wrongPulse, tooShort, tooLong };

// One measure as written and as the reader should see it.
struct ExpectedMeasure {
    __QLSRawFilePoint raw{};
    // The failure drawn for the measure; a ray that meets nothing is recorded as no echo.
    Defect defect = Defect::none;
    // The validity flags the reader gives it with a minimum pulse width of 0; a real distance
    // outside the reader's range limits is flagged too short or too long.
    uint32_t flags = 0;
    int surface = kNoSurface;  // the surface the ray meets, with or without a failure
    Vec3 roomHit;              // where it meets it, in the room, without range noise; NaN without a surface
    // What the reader computes from raw when flags are 0 (instrument frame, metres, range noise
    // included), else NaN.
    Vec3 point;
    double reflectance = 0;
};

// The rays are those of a reader that runs its equalization pass (flag 0x8, as the grid
// conversion reads): only then are passes told apart by their vertical starts. Without it
// every column counts as pass 0, which moves the points when the passes have different
// vertical start offsets and in scan mode 5. The reader's vertical angle correction is taken
// as 0, and no pulse-width function may be in force when a file before version 4 is read.
class ScanModel {
public:
    explicit ScanModel(const ScanSettings& settings);

    // Null when the scan can be written, else what is wrong with the settings.
    const char* error() const { return error_; }
    const ScanSettings& settings() const { return settings_; }
    int32_t passes() const { return passes_; }

    // The records as written; fields the version does not store are written nowhere.
    const __QLSRawFileDescriptor& descriptor() const { return descriptor_; }
    const __QLSRawFileInstrument& instrument() const { return instrument_; }
    // The instrument as the reader holds it after its adjustments (defaults before version 4,
    // fixed range limits up to version 12, legacy linear function up to version 11).
    const __QLSRawFileInstrument& readerInstrument() const { return readerInstrument_; }

    // The rest serves only a model without error.
    __QLSRawFileColumnHeader columnHeader(int32_t column) const;
    ExpectedMeasure measure(int32_t column, int32_t point) const;
    // The point records of one column record and, when expected is given, every measure.
    void columnPoints(int32_t column, __QLSRawFilePoint* points, ExpectedMeasure* expected = nullptr) const;

private:
    struct ColumnGeometry {
        __QLSRawFileColumnHeader header;
        double theta;  // horizontal angle of the rays, radians
        double verticalStart;  // millidegrees, as the reader adjusts it for the pass
        double verticalStep;   // radians per point
        Vec3 offset;           // optical centre, turned with the head (before version 14)
    };
    struct Ray {
        Vec3 origin, direction;  // instrument frame; metres and a unit vector
    };

    const char* build();
    void makeInstrument();
    void makeDescriptor();
    // Vertical starts of the passes as stored, as corrected and as the rays use them.
    const char* placePasses();
    uint32_t storedHorizontalAngle(int32_t column) const;
    double headAngle(uint32_t storedAngle) const;
    ColumnGeometry geometry(int32_t column) const;
    // The reader's conversion is linear in the distance: the point at d metres is
    // origin + d * direction (d after the distance offset and correction before version 14).
    Ray readerRay(const ColumnGeometry& column, int32_t point) const;
    ExpectedMeasure measureIn(const ColumnGeometry& column, int32_t columnIndex, int32_t point) const;
    uint32_t rangeFlags(uint32_t distance) const;

    ScanSettings settings_;
    const char* error_ = nullptr;
    int32_t passes_ = 1;
    // Aligned so that the packed records' numbers sit at their natural alignment.
    alignas(8) __QLSRawFileDescriptor descriptor_{};
    alignas(8) __QLSRawFileInstrument instrument_{};
    alignas(8) __QLSRawFileInstrument readerInstrument_{};
    // Per pass: the vertical start stored and as the reader corrects it, the reader's
    // vertical start for the rays, and whether the column's angle is captured (version 14).
    std::array<uint32_t, 4> storedStart_{}, correctedStart_{};
    std::array<double, 4> rayStart_{};
    std::array<bool, 4> capturesAngle_{};
    PulseWidthEncoder encoder_;
};

} // namespace q4sim

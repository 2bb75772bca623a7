// The forward model of the synthetic scanner: the reader's geometry run backwards.
#include "tools/q4sim/lib/scan_model.h"

#include "geometry/matrices.h"
#include "geometry/vectors.h"
#include "raw/pulse_width.h"
#include "raw/scan_tables.h"
#include "tools/q4sim/lib/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace q4sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr Vec3 kNaNVec{kNaN, kNaN, kNaN};
// Version 1 keeps this as the lowest start in placePasses, so every difference there is far below
// zero and each column counts as pass 0.
constexpr int32_t kNoPassDetection = 0x8000000;  // the reader's lowest vertical start before any column
constexpr uint32_t kLastDistance = kRawDistanceInvalid - 1;

// The pass a reader tells from a column's vertical start above the lowest one.
int passFromStartDifference(int64_t d)
{
    // Each pass has two differences, one a multiple of 23 and one a multiple of 45, the two pass
    // steps effectivePassStep allows. Any other difference, 0 included, is pass 0. For example, a
    // start of 20090 above a lowest of 20000 gives 90, which is pass 2.
    if (d == 23 || d == 45)
        return 1;
    if (d == 46 || d == 90)
        return 2;
    if (d == 69 || d == 135)
        return 3;
    return 0;
}

// Scan mode 5 stores its passes a quarter step apart and means half steps.
int64_t modeFiveDifference(int64_t d) { return d == 69 ? 135 : d == 46 ? 90 : d == 23 ? 46 : d; }

// Remainder in [0, turn) also for negative values: wrapped(-5, 360) is ((-5 % 360) + 360) % 360 =
// 355.
int64_t wrapped(int64_t value, int64_t turn) { return ((value % turn) + turn) % turn; }

// Zero-fills the whole field, then copies at most size bytes; when the text fills the field no
// terminator is added.
void copyText(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Signed fixed point with 29 fraction bits: 0.5 becomes 268435456.
int32_t fixedPoint29(double value) { return int32_t(std::lround(value * 536870912.0)); }

} // namespace

ScanModel::ScanModel(const ScanSettings& settings) : settings_(settings)
{
    // build runs only on settings that pass the field checks; error_ keeps the first message from
    // either step.
    error_ = checkScanSettings(settings_);
    if (!error_)
        error_ = build();
}

const char* ScanModel::build()
{
    // The order matters: makeInstrument fills readerInstrument_, which placePasses, the range
    // checks and the encoder all read.
    passes_ = settings_.effectivePasses();
    makeInstrument();
    makeDescriptor();
    if (const char* error = placePasses())
        return error;
    // A too-short measure draws a distance below the minimum with detail % minimum, so the minimum
    // must be above 0 whenever that share is drawn.
    if (settings_.invalid.tooShort > 0 && readerInstrument_.minimumRange <= 0)
        return "too-short measures need a minimum range above 0";
    // A too-long measure draws from maximum + 1 up to kLastDistance, so the maximum must lie below
    // it.
    if (settings_.invalid.tooLong > 0 && readerInstrument_.maximumRange >= int32_t(kLastDistance))
        return "too-long measures need a maximum range below the invalid-distance mark";
    // The encoder works from the instrument as the reader holds it, so the pulse widths it gives
    // are read back through the reader's own function.
    encoder_ = PulseWidthEncoder(readerInstrument_);
    if (!encoder_.usable())
        return "the pulse-width function gives no usable reflectances for pulse widths 0 to 65535";
    return nullptr;
}

void ScanModel::makeInstrument()
{
    const Calibration& c = settings_.instrument;
    instrument_.magic = kRawInstrumentMagic;
    instrument_.blockFormat = kRawInstrumentDefaultFormat;
    instrument_.blockType = kRawInstrumentDefaultType;
    instrument_.dataSize = c.dataSize;
    instrument_.verticalZeroOffset = c.verticalZeroOffset;
    instrument_.distanceOffset = c.distanceOffset;
    instrument_.offsetX = c.offsetX;
    instrument_.offsetY = c.offsetY;
    instrument_.offsetZ = c.offsetZ;
    instrument_.secondOffsetX = c.secondOffsetX;
    instrument_.secondOffsetY = c.secondOffsetY;
    std::copy(c.distanceCorrection.begin(), c.distanceCorrection.end(), instrument_.distanceCorrection);
    std::copy(c.passVerticalStartOffset.begin(), c.passVerticalStartOffset.end(), instrument_.passVerticalStartOffset);
    instrument_.pulseWidthOrder = c.pulseWidthOrder;
    // Coefficients at or above the order are written as NaN.
    for (int k = 0; k < kRawPulseWidthCoefficientCount; ++k)
        instrument_.pulseWidthCoefficients[k] = k < c.pulseWidthOrder ? c.pulseWidthCoefficients[k] : kNaN;
    // Older instruments also keep a linear function in the legacy pair, which the reader
    // prefers up to version 11: it is written only when it is the same function.
    const bool linear = c.pulseWidthOrder == 2 && c.pulseWidthCoefficients[0] < 0 && c.pulseWidthCoefficients[1] > 0;
    // When the function is not this linear one, both legacy values are written as 0.
    instrument_.legacyPulseWidthSlope = linear ? c.pulseWidthCoefficients[0] : 0;
    instrument_.legacyPulseWidthIntercept = linear ? c.pulseWidthCoefficients[1] : 0;
    instrument_.gamma = c.gamma;
    instrument_.minimumRange = c.minimumRange;
    instrument_.maximumRange = c.maximumRange;

    // The reader's instrument starts as a copy of the written one and then decodes only dataSize
    // bytes of the encoded data. The model therefore sees what a reader makes of the cut block
    // that writeHead writes.
    if (rawHasInstrumentBlock(settings_.version)) {
        std::vector<uint8_t> data(kRawInstrumentDataSize);
        rawEncodeInstrumentData(instrument_, data.data());
        readerInstrument_ = instrument_;
        rawDecodeInstrumentData(data.data(), c.dataSize, readerInstrument_);
    } else {
        // Versions without the block use the reader's defaults and none of the calibration.
        rawDefaultInstrument(readerInstrument_);
    }
    // The version's adjustments come last, whichever source the instrument came from.
    rawAdjustInstrument(settings_.version, readerInstrument_);
}

void ScanModel::makeDescriptor()
{
    __QLSRawFileDescriptor& d = descriptor_;
    d.magic = kRawDescriptorMagic;
    d.scanMode = settings_.mode;
    // Degrees to rounded millidegrees: 12.3456 becomes 12346.
    d.horizontalStartAngle = int32_t(std::lround(settings_.horizontalStartDeg * 1000));
    d.horizontalSecondAngle = int32_t(std::lround((settings_.horizontalStartDeg + settings_.horizontalSpanDeg) * 1000));
    d.verticalStartAngle = settings_.verticalStart;
    d.verticalEndAngle = settings_.verticalStart + settings_.verticalSpan;
    d.columnCount = settings_.columns;
    d.gridParameter = 1;
    d.pointsPerColumn = settings_.pointsPerColumn;
    d.startTime = settings_.startTime;
    d.endTime = settings_.endTime;
    if (settings_.gps.present) {
        // Degrees are scaled by 3600e9, so a latitude of 1.5 is stored as 5.4e12.
        d.gpsFirst = settings_.gps.latitude * 3600e9;
        d.gpsSecond = settings_.gps.longitude * 3600e9;
        d.gpsAltitude = settings_.gps.altitude * 1e6;
    }
    const __QLSScanMode mode = __QLSScanMode(settings_.mode);
    const __QLSVerticalResolution modeResolution = scanVerticalResolution(mode);
    // An explicit pass count decides first: 4 passes give vr4000 and 2 give vr2000. Otherwise the
    // mode's own resolution is used, capped at vr1000 in enum order.
    d.verticalResolution = passes_ == 4 ? vr4000 : passes_ == 2 ? vr2000 : modeResolution <= vr1000 ? modeResolution : vr1000;
    d.horizontalResolution = scanHorizontalResolution(mode);
    d.horizontalColumns = scanHorizontalColumns(scanHorizontalResolution(mode));
    copyText(d.serialNumber, sizeof d.serialNumber, settings_.serialNumber);
    copyText(d.scanFirmware, sizeof d.scanFirmware, settings_.scanFirmware);
    copyText(d.edmFirmware, sizeof d.edmFirmware, settings_.edmFirmware);
}

const char* ScanModel::placePasses()
{
    // Vertical starts: stored so that the reader's correction gives the wanted angle back.
    const uint32_t version = settings_.version;
    // The zero offset is the reader's, after rawAdjustInstrument, because that is the one its
    // correction applies.
    const int32_t zeroOffset = readerInstrument_.verticalZeroOffset;
    const int64_t step = settings_.effectivePassStep();
    for (int32_t k = 0; k < passes_; ++k) {
        const int64_t wanted = int64_t(settings_.verticalStart) + k * step;
        bool found = false;
        // Tries stored values 0, 1 or 2 zero offsets below the wanted start, and keeps the first
        // that fits 0 to INT32_MAX and that the version's correction maps back exactly to wanted.
        for (int64_t times : {0, 1, 2}) {
            int64_t stored = wanted - times * int64_t(zeroOffset);
            if (stored >= 0 && stored <= INT32_MAX &&
                rawCorrectVerticalStart(version, uint32_t(stored), zeroOffset) == uint32_t(wanted)) {
                storedStart_[k] = uint32_t(stored);
                found = true;
                break;
            }
        }
        if (!found)
            return "this version cannot store the vertical start with this vertical zero offset";
        correctedStart_[k] = uint32_t(wanted);
    }
    // The lowest non-zero corrected start is the reference that pass detection measures every
    // start against.
    int64_t lowest = kNoPassDetection;
    if (version > 1)
        for (int32_t k = 0; k < passes_; ++k)
            if (correctedStart_[k] != 0 && correctedStart_[k] < lowest)
                lowest = correctedStart_[k];
    for (int32_t k = 0; k < passes_; ++k) {
        const int64_t difference = int64_t(correctedStart_[k]) - lowest;
        const int pass = passFromStartDifference(difference);
        // Mode 5 places the ray at the lowest start plus the half-step difference, for example 23
        // becoming 46. The other modes add the reader's start offset for the detected pass.
        rayStart_[k] = settings_.mode == 5 ? double(modeFiveDifference(difference) + lowest)
                                       : double(int64_t(correctedStart_[k]) + readerInstrument_.passVerticalStartOffset[pass]);
        // Only these starts in modes 6 and 5 capture the horizontal angle; geometry uses the flag
        // only from version 14 on.
        capturesAngle_[k] = (settings_.mode == 6 && correctedStart_[k] == 45000) ||
                            (settings_.mode == 5 && (correctedStart_[k] == 45000 || correctedStart_[k] == 45046));
    }
    if (version >= kRawVersionWithFreeSpan) {
        // The second geometry divides by the sine of half the vertical angle.
        for (int32_t k = 0; k < passes_; ++k) {
            // Degrees here: a ray start of 500 millidegrees gives 0.5 and is refused.
            double first = rayStart_[k] / 1000, last = first + settings_.verticalSpan / 1000.0;
            if (first < 1 || last > 359)
                return "the vertical angles of version 14 must stay between 1 and 359 degrees";
        }
    }
    return nullptr;
}

uint32_t ScanModel::storedHorizontalAngle(int32_t column) const
{
    // The head turns continuously; a grid column's passes follow each other within its step.
    const double degrees = settings_.horizontalStartDeg + column * (settings_.horizontalSpanDeg / settings_.columns);
    if (settings_.version < kRawVersionWithMicrodegrees)
        return uint32_t(wrapped(std::llround(-degrees * kRawEncoderCountsPerTurn / 360), kRawEncoderCountsPerTurn));
    return uint32_t(wrapped(std::llround(degrees * 1e6), 360000000));
}

double ScanModel::headAngle(uint32_t stored) const
{
    // The division by a negative count undoes the negation that storedHorizontalAngle applies
    // before storing.
    if (settings_.version < kRawVersionWithMicrodegrees)
        return stored * kPi * 2 / -double(kRawEncoderCountsPerTurn);
    return stored * kPi / 180000000;
}

__QLSRawFileColumnHeader ScanModel::columnHeader(int32_t column) const
{
    __QLSRawFileColumnHeader header{};
    // Columns cycle through the passes: with 2 passes, column 5 uses pass 1.
    const int32_t pass = column % passes_;
    header.magic = kRawColumnMagic;
    header.verticalStart = storedStart_[pass];
    header.verticalSpan = uint32_t(settings_.verticalSpan);
    header.horizontalAngle = storedHorizontalAngle(column);
    header.edmTemperature = settings_.edmTemperature;
    // Untilted scans keep kRawTiltNone in all three fields.
    header.tiltX = header.tiltY = header.tiltZ = kRawTiltNone;
    if (settings_.pose.tilted) {
        Vec3 level = settings_.pose.levelVector();
        QLSVector3D reading(level.x, level.y, level.z);
        // Older inclinometers turn with the head; the grid conversion turns them back.
        if (settings_.version < kRawVersionWithFreeSpan)
            reading = reading * QLSMatrix3D::RotationX(-headAngle(header.horizontalAngle));
        header.tiltX = fixedPoint29(reading.x);
        header.tiltY = fixedPoint29(reading.y);
        header.tiltZ = fixedPoint29(reading.z);
    }
    return header;
}

ScanModel::ColumnGeometry ScanModel::geometry(int32_t column) const
{
    ColumnGeometry g;
    g.header = columnHeader(column);
    const int32_t pass = column % passes_;
    g.verticalStart = rayStart_[pass];
    // The span in millidegrees is turned into radians and divided by the points: 90000 over 1000
    // points is about 0.00157 radians per point.
    g.verticalStep = settings_.verticalSpan * kPi / 180000 / settings_.pointsPerColumn;
    if (settings_.version >= kRawVersionWithFreeSpan) {
        // The reader keeps the angle of the last column at the capturing vertical start;
        // columns repeat per pass, so it lies within one grid column back or nowhere.
        uint32_t captured = 0;
        // Looks back at most passes_ columns, and not before column 0. A captured angle of 0
        // cannot be told from no capture, so the column's own angle is used then.
        for (int32_t back = column; back >= 0 && back > column - passes_; --back)
            if (capturesAngle_[back % passes_]) {
                captured = storedHorizontalAngle(back);
                break;
            }
        // Version 14 angles are microdegrees, so π / 180000000 turns them into radians.
        g.theta = (captured != 0 ? captured : g.header.horizontalAngle) * kPi / 180000000;
        g.offset = {};
    } else {
        g.theta = headAngle(g.header.horizontalAngle);
        // Offsets are stored in micrometres; the horizontal pair is turned with the head angle.
        const double ox = readerInstrument_.offsetX / 1e6, oy = readerInstrument_.offsetY / 1e6;
        const double s = std::sin(g.theta), co = std::cos(g.theta);
        g.offset = {ox * s - oy * co, oy * s + ox * co, readerInstrument_.offsetZ / 1e6};
    }
    return g;
}

ScanModel::Ray ScanModel::readerRay(const ColumnGeometry& g, int32_t point) const
{
    // The vertical angle in radians is the pass's ray start plus point × step.
    const double v = g.verticalStart * kPi / 180000 + point * g.verticalStep;
    const double st = std::sin(g.theta), ct = std::cos(g.theta);
    if (settings_.version < kRawVersionWithFreeSpan) {
        // a is 90 degrees minus v; the ray leaves the head-turned optical centre in a unit
        // direction.
        const double a = kPi / 2 - v;
        return {g.offset, {std::cos(a) * st, std::cos(a) * ct, std::sin(a)}};
    }
    // The reader's second geometry in micrometres, split into its constant and distance terms.
    const __QLSRawFileInstrument& in = readerInstrument_;
    const double t = -in.verticalZeroOffset * kPi / 180000;
    const double sv = std::sin(v), cv = std::cos(v), sT = std::sin(t), cT = std::cos(t);
    // The constant lever term grows as v/2 approaches 0, which is why placePasses keeps the angles
    // between 1 and 359 degrees.
    const double k = (21500 * std::cos(v / 2) - 27500) / std::sin(v / 2);
    const double b = double(in.offsetX) + in.secondOffsetX;
    const double e0 = in.secondOffsetY * cT - k * sT + in.offsetY;
    const double z0 = in.offsetZ + in.secondOffsetY * sT + k * cT;
    const double eD = sv * cT - cv * sT, zD = sv * sT + cv * cT;
    // Constant terms in micrometres become the origin in metres, turned by theta. (eD, zD) is (sin
    // v, cos v) turned by t, so the direction stays a unit vector.
    return {{(b * ct + e0 * st) / 1e6, (e0 * ct - b * st) / 1e6, z0 / 1e6}, {eD * st, eD * ct, zD}};
}

uint32_t ScanModel::rangeFlags(uint32_t distance) const
{
    // Both limits are inclusive for valid distances.
    if (int64_t(distance) < readerInstrument_.minimumRange)
        return psDistShort;
    if (int64_t(distance) > readerInstrument_.maximumRange)
        return psDistLong;
    return 0;
}

ExpectedMeasure ScanModel::measureIn(const ColumnGeometry& g, int32_t column, int32_t point) const
{
    ExpectedMeasure m;
    m.roomHit = m.point = kNaNVec;
    m.reflectance = kNaN;

    // The generator is keyed by column and point, so a measure comes out the same whether it is
    // computed alone or within its column. The draws always come in the same order: uniform,
    // detail, then normal.
    Random random = Random::forItem(settings_.seed, uint64_t(column), uint64_t(point));
    double draw = random.uniform();
    const uint64_t detail = random.next();
    // Drawn only when asked for, so that a scan without noise keeps the bytes it always had.
    const double noise = settings_.rangeNoise > 0 ? settings_.rangeNoise * random.normal() : 0;
    const InvalidShares& s = settings_.invalid;
    const std::pair<double, Defect> shares[] = {{s.noEcho, Defect::noEcho},
                                                {s.weakEcho, Defect::weakEcho},
                                                {s.invalidDistance, Defect::invalidDistance},
                                                {s.wrongPulse, Defect::wrongPulse},
                                                {s.tooShort, Defect::tooShort},
                                                {s.tooLong, Defect::tooLong}};
    // Cumulative shares: with noEcho 0.1 and weakEcho 0.2, a draw of 0.25 passes noEcho (leaving
    // 0.15) and lands on weakEcho. A draw beyond the total leaves the measure without a defect.
    for (const auto& [share, defect] : shares) {
        if (draw < share) {
            m.defect = defect;
            break;
        }
        draw -= share;
    }

    const Ray ray = readerRay(g, point);
    const bool corrected = settings_.version < kRawVersionWithFreeSpan;
    const int64_t correction =
        corrected ? int64_t(readerInstrument_.distanceOffset) +
                       readerInstrument_.distanceCorrection[(kRawCorrectionTableSize / settings_.pointsPerColumn) * point]
                 : 0;
    Hit hit;
    int64_t distance = -1;
    if (settings_.scene.cast(settings_.pose.toRoom(ray.origin), settings_.pose.rotate(ray.direction), hit)) {
        // Metres plus noise become micrometres. The correction is added here because the reader
        // subtracts it, as the point calculation below does. Dividing by 100 gives the stored
        // distance unit.
        distance = std::llround(((hit.distance + noise) * 1e6 + correction) / 100);
        m.surface = hit.surface;
        m.roomHit = hit.point;
    }
    // No hit, or a distance past kLastDistance, overrides any drawn defect with no echo.
    if (distance < 0 || distance > kLastDistance) {
        m.defect = Defect::noEcho;
        m.raw = {kRawDistanceNone, 0};
        m.flags = psNoEcho;
        return m;
    }
    const uint32_t d = uint32_t(distance);
    // Computed for every defect, even where the record does not use it.
    const uint32_t pulseWidth = encoder_.encode(settings_.scene.reflectance(hit.surface), d);
    const uint32_t minimum = uint32_t(readerInstrument_.minimumRange), maximum = uint32_t(readerInstrument_.maximumRange);
    switch (m.defect) {
    case Defect::none:
        m.raw = {d, pulseWidth};
        m.flags = rangeFlags(d);
        break;
    case Defect::noEcho:
        m.raw = {kRawDistanceNone, 0};
        m.flags = psNoEcho;
        break;
    case Defect::weakEcho:
        // A weak echo has no distance and a pulse width of 1 to 4000.
        m.raw = {kRawDistanceNone, uint32_t(1 + detail % 4000)};
        m.flags = psLowEcho;
        break;
    case Defect::invalidDistance:
        m.raw = {kRawDistanceInvalid, pulseWidth};
        m.flags = psInvalidDistance;
        break;
    case Defect::wrongPulse:
        // The drawn width runs from kRawPulseWidthWrong up to 0xFFFFFFFF.
        m.raw = {d, uint32_t(kRawPulseWidthWrong + detail % (0xFFFFFFFFull - kRawPulseWidthWrong + 1))};
        m.flags = psWrongPulse | rangeFlags(d);
        break;
    case Defect::tooShort:
        // The distance lies in 0 to minimum − 1; build guarantees the minimum is above 0 when this
        // share is drawn.
        m.raw = {uint32_t(detail % minimum), pulseWidth};
        m.flags = psDistShort;
        break;
    case Defect::tooLong:
        // The distance lies in maximum + 1 to kLastDistance.
        m.raw = {uint32_t(maximum + 1 + detail % (kLastDistance - maximum)), pulseWidth};
        m.flags = psDistLong;
        break;
    }
    // Only a fully valid measure gets a point and reflectance; a measure without a defect but
    // outside the range limits keeps NaN.
    if (m.flags == 0) {
        const double metres = (int64_t(d) * 100 - correction) / 1e6;
        m.point = ray.origin + ray.direction * metres;
        m.reflectance = psPulseWidthToUnit(pulseWidth, d);
    }
    return m;
}

ExpectedMeasure ScanModel::measure(int32_t column, int32_t point) const
{
    InstalledPulseWidth installed(readerInstrument_);
    // Here the column geometry is computed for a single measure; columnPoints computes it once for
    // the whole column.
    return measureIn(geometry(column), column, point);
}

void ScanModel::columnPoints(int32_t column, __QLSRawFilePoint* points, ExpectedMeasure* expected) const
{
    InstalledPulseWidth installed(readerInstrument_);
    const ColumnGeometry g = geometry(column);
    // points must hold pointsPerColumn entries, and so must expected when it is given.
    for (int32_t j = 0; j < settings_.pointsPerColumn; ++j) {
        ExpectedMeasure m = measureIn(g, column, j);
        points[j] = m.raw;
        if (expected)
            expected[j] = m;
    }
}

} // namespace q4sim

// Process-wide pulse-width calibration, reflectance, validity flags and range limits.
#include "raw/pulse_width.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN marks coefficients and limits that are absent.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kLimitCount = 8;

// Highest power first, as calcValueFromPolynomial reads them; the count in force is the number
// before the first NaN.
double fPulseWidthConversion[kRawPulseWidthCoefficientCount] = {kNaN, kNaN, kNaN, kNaN, kNaN};
// [0] and [1] hold x at the cubic's two extremes, [2] and [3] the values there, [4] and [5] points
// inset by a fifteenth of the gap, and [6] and [7] their values.
double fPulseWidthLimits[kLimitCount] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
bool pulseWidthActive = false;
int pulseWidthCoefficientCount = 0;

// The fixed formula used without a calibration function.
constexpr double kExponentPerPulseWidth = 0.0006;
constexpr double kFixedScale = 0.5008 / 68811.75;
constexpr double kSmallestPolynomialValue = 0.0001;
// Distances count ten-thousandths of a metre: 25000 is 2.5 m.
constexpr double kDistanceUnitsPerMetre = 10000.0;

} // namespace

int32_t RezAV90::_minimumRange = RezAV90::kInitialMinimumRange;
int32_t RezAV90::_maximumRange = RezAV90::kInitialMaximumRange;

void RezAV90::MinimumRange(int value)
{
    // A negative limit is stored as 0.
    _minimumRange = std::max(value, 0);
}

void RezAV90::MaximumRange(int value)
{
    _maximumRange = std::max(value, 0);
}

int RezAV90::MinimumRange()
{
    return _minimumRange;
}

int RezAV90::MaximumRange()
{
    return _maximumRange;
}

// Answers 1 for n of 0 or less.
double ipow(const double& x, int n)
{
    double result = 1.0;
    for (int i = 0; i < n; ++i)
        result *= x;
    return result;
}

// With count 3 and c = {a, b, k}, this sums a·x² + b·x + k.
double calcValueFromPolynomial(double x, int count, const double* c)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += c[i] * ipow(x, count - 1 - i);
    return sum;
}

// For a x³ + b x² + c x + d, the derivative 3a x² + 2b x + c has its roots at (-b ± √(b² − 3ac)) /
// (3a), and disc is b² − 3ac. Any count other than 4 fills all eight limits with NaN.
void psPulseWidthCalcLimits(int count, const double* c, double* limits)
{
    if (count != 4) {
        std::fill(limits, limits + kLimitCount, kNaN);
        return;
    }
    const double disc = c[1] * c[1] - 3 * c[0] * c[2];
    // A zero leading term leaves a quadratic with one extreme: no straight continuation.
    if (!(disc > 0) || c[0] == 0)
        return;
    const double root = std::sqrt(disc);
    const double first = (-c[1] - root) / (3 * c[0]);
    const double second = (root - c[1]) / (3 * c[0]);
    limits[0] = std::min(first, second);
    limits[1] = std::max(first, second);
    limits[2] = calcValueFromPolynomial(limits[0], count, c);
    limits[3] = calcValueFromPolynomial(limits[1], count, c);
    // With extremes at 100 and 400, the inset is 20, which gives points at 120 and 380.
    const double inset = (limits[1] - limits[0]) / 15;
    limits[4] = limits[0] + inset;
    limits[5] = limits[1] - inset;
    limits[6] = calcValueFromPolynomial(limits[4], count, c);
    limits[7] = calcValueFromPolynomial(limits[5], count, c);
}

// Coefficients past order are NaN, and a null c clears them all. Since the count stops at the
// first NaN, {1, NaN, 3} gives count 1 and leaves the function inactive.
void psPulseWidthSetParameters(int order, const double* c)
{
    fPulseWidthLimits[0] = kNaN;
    fPulseWidthLimits[1] = kNaN;
    for (int k = 0; k < kRawPulseWidthCoefficientCount; ++k)
        fPulseWidthConversion[k] = (c != nullptr && k < order) ? c[k] : kNaN;
    int count = 0;
    while (count < kRawPulseWidthCoefficientCount && !std::isnan(fPulseWidthConversion[count]))
        ++count;
    pulseWidthCoefficientCount = count;
    pulseWidthActive = count > 1;
    psPulseWidthCalcLimits(count, fPulseWidthConversion, fPulseWidthLimits);
}

// c must have room for kRawPulseWidthCoefficientCount values; all of them are copied, NaNs
// included.
bool psPulseWidthGetParameters(int& order, double* c)
{
    if (!pulseWidthActive) {
        order = 0;
        return false;
    }
    order = pulseWidthCoefficientCount;
    std::copy(fPulseWidthConversion, fPulseWidthConversion + kRawPulseWidthCoefficientCount, c);
    return true;
}

// Only the flag is cleared; the coefficients and limits stay, and the fixed formula applies again.
void psPulseWidthResetParameters()
{
    pulseWidthActive = false;
}

namespace {

// P(x) of psPulseWidthConvert, continued outside the limits; minus infinity where no function is
// in force between them, which no reflectance comes from.
double pulseWidthPolynomial(double x, int count, const double* c, const double* limits)
{
    // Beyond an extreme, P follows the straight line through the extreme and its inset point.
    if (x < limits[0])
        return limits[2] + (limits[6] - limits[2]) * (x - limits[0]) / (limits[4] - limits[0]);
    if (x > limits[1])
        return limits[3] + (limits[7] - limits[3]) * (x - limits[1]) / (limits[5] - limits[1]);
    if (count <= 0)
        return -std::numeric_limits<double>::infinity();
    return calcValueFromPolynomial(x, count, c);
}

// Reflectance is √(d/p): d 4 and p 1 give 2. A p at or below 0.0001, negative infinity or NaN, and
// a result not below kPsReflectanceOutOfRange, all answer kPsReflectanceOutOfRange.
double reflectanceFromPolynomial(double p, double d)
{
    if (p > kSmallestPolynomialValue) {
        const double reflectance = std::sqrt(d / p);
        if (reflectance < kPsReflectanceOutOfRange)
            return reflectance;
    }
    return kPsReflectanceOutOfRange;
}

} // namespace

// A count beyond the capacity answers NaN.
double psPulseWidthConvert(double x, double d, int count, const double* c, const double* limits)
{
    if (count > kRawPulseWidthCoefficientCount)
        return kNaN;
    return reflectanceFromPolynomial(pulseWidthPolynomial(x, count, c, limits), d);
}

// Fills a table of P(x), or of the exponential factor, from the function in force at this call;
// the table does not follow later calls to psPulseWidthSetParameters.
PulseWidthUnits PulseWidthUnits::ofFunctionInForce()
{
    PulseWidthUnits units;
    units.polynomial_ = pulseWidthActive;
    units.perPulseWidth_.resize(kTableSize);
    for (unsigned pulseWidth = 0; pulseWidth < kTableSize; ++pulseWidth)
        units.perPulseWidth_[pulseWidth] =
            units.polynomial_ ? pulseWidthPolynomial(pulseWidth, pulseWidthCoefficientCount, fPulseWidthConversion,
                                                     fPulseWidthLimits)
                              : std::exp(kExponentPerPulseWidth * pulseWidth);
    return units;
}

double PulseWidthUnits::operator()(unsigned pulseWidth, unsigned distance) const
{
    // Pulse widths beyond the table use the function in force now.
    if (pulseWidth >= perPulseWidth_.size())
        return psPulseWidthToUnit(pulseWidth, distance);
    const double metres = distance / kDistanceUnitsPerMetre;
    if (polynomial_)
        return reflectanceFromPolynomial(perPulseWidth_[pulseWidth], metres);
    return std::sqrt(metres) * perPulseWidth_[pulseWidth] * kFixedScale;
}

// Uses the stored limits, even with coefficients of the caller's.
double psPulseWidthConvert(double x, double d, int count, const double* c)
{
    return psPulseWidthConvert(x, d, count, c, fPulseWidthLimits);
}

double psPulseWidthToUnit(unsigned pulseWidth, unsigned distance)
{
    const double metres = distance / kDistanceUnitsPerMetre;
    if (pulseWidthActive)
        return psPulseWidthConvert(pulseWidth, metres, pulseWidthCoefficientCount, fPulseWidthConversion,
                                   fPulseWidthLimits);
    // At a distance of 10000 (1 m) and pulse width 0, this gives √1 · e⁰ · kFixedScale, which is
    // kFixedScale itself.
    return std::sqrt(metres) * std::exp(kExponentPerPulseWidth * pulseWidth) * kFixedScale;
}

unsigned psPulseWidthToPerThousands(unsigned pulseWidth, unsigned distance)
{
    // 0.0123 becomes 12.3, rounded up to 13. NaN and non-positive values answer 0.
    const double perThousands = std::ceil(psPulseWidthToUnit(pulseWidth, distance) * 1000);
    // The fixed formula overflows to infinity for huge pulse widths; the cast must stay defined.
    if (!(perThousands > 0))
        return 0;
    if (perThousands >= double(std::numeric_limits<unsigned>::max()))
        return std::numeric_limits<unsigned>::max();
    return unsigned(perThousands);
}

double psPulseWidthToUnitIfValid(unsigned pulseWidth, unsigned distance)
{
    // The first test means pulseWidth >= kRawPulseWidthWrong; -1 marks a point that is not valid.
    if (pulseWidth > kRawPulseWidthWrong - 1 || psGetDataFlags(pulseWidth, distance, kPsValidMinPulseWidth) != 0)
        return -1.0;
    return psPulseWidthToUnit(pulseWidth, distance);
}

uint32_t psGetDataFlags(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth, int minRange, int maxRange)
{
    uint32_t flags = 0;
    // No distance counts as no echo when the pulse width is 0, and as a low echo otherwise.
    if (distance == kRawDistanceNone)
        flags |= pulseWidth == 0 ? psNoEcho : psLowEcho;
    else if (distance == kRawDistanceInvalid)
        flags |= psInvalidDistance;
    else {
        // Widening to int64_t keeps distances above INT_MAX in order against the int limits.
        if (int64_t(distance) < minRange)
            flags |= psDistShort;
        if (int64_t(distance) > maxRange)
            flags |= psDistLong;
    }
    // A wrong pulse width is not tested against the minimum as well.
    if (pulseWidth >= kRawPulseWidthWrong)
        flags |= psWrongPulse;
    else if (pulseWidth < minPulseWidth)
        flags |= psLowEcho;
    return flags;
}

uint32_t psGetDataFlags(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth)
{
    // Uses the process-wide range limits set through RezAV90.
    return psGetDataFlags(pulseWidth, distance, minPulseWidth, RezAV90::MinimumRange(), RezAV90::MaximumRange());
}

bool psIsValidData(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth)
{
    return psGetDataFlags(pulseWidth, distance, minPulseWidth) == 0;
}

bool psIsValidData(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth, int minRange, int maxRange)
{
    return psGetDataFlags(pulseWidth, distance, minPulseWidth, minRange, maxRange) == 0;
}

uint32_t calcPointFlags(const __QLSRawFilePoint& point, unsigned minPulseWidth)
{
    return psGetDataFlags(point.pulseWidth, point.distance, minPulseWidth);
}

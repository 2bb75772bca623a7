// Pulse width to reflectance: the process-wide calibration polynomial with its extrapolation
// limits, the fixed formula used without one, validity flags of a measure and the range limits.
#pragma once

#include "raw/raw_layout.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Validity flags of a measure; 0 means valid.
enum : uint32_t {
    psNoEcho = 0x1,
    psLowEcho = 0x2,
    psInvalidDistance = 0x4,
    psWrongPulse = 0x8,
    psDistShort = 0x10,
    psDistLong = 0x20,
    // Set by the reader, never by psGetDataFlags: the geometry gave no finite coordinates.
    psNoCoordinates = 0x40,
};

// The reflectance that could not be computed or is out of range.
constexpr double kPsReflectanceOutOfRange = 1.1;
// Minimum pulse width of psPulseWidthToUnitIfValid.
constexpr unsigned kPsValidMinPulseWidth = 4000;

// Per-instrument replacement of the stored calibration function.
struct QrlPWFnCoeffsOverrideInfo {
    bool use = false;
    int32_t order = 0;  // number of coefficients
    double coefficients[kRawPulseWidthCoefficientCount] = {
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::quiet_NaN()};  // highest power first
};
static_assert(sizeof(QrlPWFnCoeffsOverrideInfo) == 48);
static_assert(offsetof(QrlPWFnCoeffsOverrideInfo, order) == 4);
static_assert(offsetof(QrlPWFnCoeffsOverrideInfo, coefficients) == 8);

// Installs c[0..order-1] (at most five, highest power first); the function is in force when
// at least its first two coefficients are numbers.
void psPulseWidthSetParameters(int order, const double* c);
// False with order 0 (c untouched) when no function is in force; else the coefficient count
// and all five stored coefficients.
bool psPulseWidthGetParameters(int& order, double* c);
// Takes the function out of force; coefficients and limits are kept.
void psPulseWidthResetParameters();

// Reflectance of a measure (distance in 0.1 mm), from the function in force or else from the
// fixed exponential formula.
double psPulseWidthToUnit(unsigned pulseWidth, unsigned distance);
// The same times 1000, rounded up (0 for a value that is not a number, saturated above).
unsigned psPulseWidthToPerThousands(unsigned pulseWidth, unsigned distance);
// -1.0 for a wrong pulse or a measure with validity flags (minimum pulse width 4000).
double psPulseWidthToUnitIfValid(unsigned pulseWidth, unsigned distance);

// psPulseWidthToUnit for the function in force when it was made, with what depends on the pulse
// width alone computed once per pulse width below 65536: the same doubles, without the polynomial
// or the exponential per measure. Made again whenever the function in force changes; one made
// empty looks nothing up.
class PulseWidthUnits {
public:
    static PulseWidthUnits ofFunctionInForce();
    double operator()(unsigned pulseWidth, unsigned distance) const;

    // Pulse widths looked up; a scan of fewer measures computes them faster than this table.
    static constexpr unsigned kTableSize = 65536;

private:

    bool polynomial_ = false;
    std::vector<double> perPulseWidth_;  // P(pulse width), or the exponential of the fixed formula
};

// sqrt(d / P(x)) with P the polynomial of count coefficients, continued by straight lines
// outside the limits of a cubic; 1.1 when that is 1.1 or more or P(x) is 0.0001 or less.
double psPulseWidthConvert(double x, double d, int count, const double* c, const double* limits);
double psPulseWidthConvert(double x, double d, int count, const double* c);  // installed limits

// Eight limits of a cubic (count 4): its two extremes, the values there, two points a
// fifteenth of the way inwards and the values there. Other counts give eight NaN; a cubic
// without two distinct extremes (or with a leading coefficient of 0) writes nothing.
void psPulseWidthCalcLimits(int count, const double* c, double* limits);

// Validity flags against the process-wide range limits, or against the given ones.
uint32_t psGetDataFlags(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth);
uint32_t psGetDataFlags(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth, int minRange, int maxRange);
bool psIsValidData(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth);
bool psIsValidData(unsigned pulseWidth, unsigned distance, unsigned minPulseWidth, int minRange, int maxRange);
uint32_t calcPointFlags(const __QLSRawFilePoint& point, unsigned minPulseWidth);

// Sum of c[i] x^(count-1-i); 0 when count <= 0.
double calcValueFromPolynomial(double x, int count, const double* c);
// x multiplied n times; 1.0 when n <= 0.
double ipow(const double& x, int n);

// Process-wide range limits in 0.1 mm: distances outside them are too short or too long.
class RezAV90 {
public:
    static constexpr int32_t kInitialMinimumRange = 27000;
    static constexpr int32_t kInitialMaximumRange = 3300000;

    // A negative value is stored as 0.
    static void MinimumRange(int value);
    static void MaximumRange(int value);
    static int MinimumRange();
    static int MaximumRange();

private:
    static int32_t _minimumRange;
    static int32_t _maximumRange;
};

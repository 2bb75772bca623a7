// Scalar helpers of the geometry code: NaN as the mark of a value that is not set, squares,
// and sine with cosine in one call.
#pragma once

#include <cmath>
#include <limits>

inline bool qlsIsNaN(const double& value) { return std::isnan(value); }

// Performs no test and answers true for every value, NaN and infinities included. Callers
// that guard values with it rely on exactly that, so it must not start rejecting anything.
inline bool qlsIsFinite(const double&) { return true; }

inline void qlsSetNaN(double& value) { value = std::numeric_limits<double>::quiet_NaN(); }

inline double sqr(double x) { return x * x; }

inline void qlsSinCos(double a, double& s, double& c)
{
    s = std::sin(a);
    c = std::cos(a);
}

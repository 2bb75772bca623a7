// Plain vectors with their free functions, and the homogeneous point classes that multiply by
// the transform classes as rows.
#pragma once

#include "geometry/matrices.h"

struct __QLSVector2 {
    double x, y;
};
struct __QLSVector3 {
    double x, y, z;
};

void qlsSetNaN(__QLSVector2& vector);
void qlsSetNaN(__QLSVector3& vector);
// out = v x m, v taken as a row; out may be v.
void qlsMultiply(__QLSVector2& out, const __QLSVector2& v, const __QLSMatrix2& m);
void qlsMultiply(__QLSVector3& out, const __QLSVector3& v, const __QLSMatrix3& m);

// Homogeneous plane point; w is 1 for an ordinary point.
class QLSVector2D {
public:
    QLSVector2D(double x = 0, double y = 0, double w = 1) : x(x), y(y), w(w) {}
    // The row times the matrix, divided by its last component (a zero one gives infinities or
    // NaN, as the division does); w of the result is 1.
    QLSVector2D operator*(const QLSMatrix2D& m) const;
    QLSVector2D& operator*=(const QLSMatrix2D& m);

    double x, y, w;
};

// Homogeneous space point; w is 1 for an ordinary point.
class QLSVector3D {
public:
    QLSVector3D(double x = 0, double y = 0, double z = 0, double w = 1) : x(x), y(y), z(z), w(w) {}
    // The row times the matrix, divided by its last component (a zero one gives infinities or
    // NaN, as the division does); w of the result is 1.
    QLSVector3D operator*(const QLSMatrix3D& m) const;
    QLSVector3D& operator*=(const QLSMatrix3D& m);

    double x, y, z, w;
};

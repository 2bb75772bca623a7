// Plain vectors' NaN filling and the products of vectors, taken as rows, by matrices.
#include "geometry/vectors.h"

#include "geometry/scalars.h"

namespace {

// row = row x m, in place.
template <int N>
void timesMatrix(double* row, const double* m)
{
    double product[N];
    for (int c = 0; c < N; ++c) {
        double sum = 0;
        for (int k = 0; k < N; ++k)
            sum += row[k] * m[k * N + c];
        product[c] = sum;
    }
    for (int i = 0; i < N; ++i)
        row[i] = product[i];
}

} // namespace

void qlsSetNaN(__QLSVector2& vector)
{
    qlsSetNaN(vector.x);
    qlsSetNaN(vector.y);
}

void qlsSetNaN(__QLSVector3& vector)
{
    qlsSetNaN(vector.x);
    qlsSetNaN(vector.y);
    qlsSetNaN(vector.z);
}

void qlsMultiply(__QLSVector2& out, const __QLSVector2& v, const __QLSMatrix2& m)
{
    double row[2] = {v.x, v.y};
    timesMatrix<2>(row, m.m);
    out = {row[0], row[1]};
}

void qlsMultiply(__QLSVector3& out, const __QLSVector3& v, const __QLSMatrix3& m)
{
    double row[3] = {v.x, v.y, v.z};
    timesMatrix<3>(row, m.m);
    out = {row[0], row[1], row[2]};
}

QLSVector2D QLSVector2D::operator*(const QLSMatrix2D& m) const
{
    double row[3] = {x, y, w};
    timesMatrix<3>(row, m.m.m);
    return {row[0] / row[2], row[1] / row[2], 1};
}

QLSVector2D& QLSVector2D::operator*=(const QLSMatrix2D& m) { return *this = *this * m; }

QLSVector3D QLSVector3D::operator*(const QLSMatrix3D& m) const
{
    double row[4] = {x, y, z, w};
    timesMatrix<4>(row, m.m.m);
    return {row[0] / row[3], row[1] / row[3], row[2] / row[3], 1};
}

QLSVector3D& QLSVector3D::operator*=(const QLSMatrix3D& m) { return *this = *this * m; }

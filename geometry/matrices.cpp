// Square-matrix identity, products and NaN filling, shared by every size, and the transform
// classes built on them.
#include "geometry/matrices.h"
#include "geometry/scalars.h"

namespace {

template <int N>
void fillNaN(double (&m)[N])
{
    for (double& element : m)
        qlsSetNaN(element);
}

template <int N>
void setIdentity(double* m)
{
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            m[r * N + c] = r == c ? 1.0 : 0.0;
}

template <int N>
void multiply(double* out, const double* a, const double* b)
{
    double product[N * N];
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            double sum = 0;
            for (int k = 0; k < N; ++k)
                sum += a[r * N + k] * b[k * N + c];
            product[r * N + c] = sum;
        }
    for (int i = 0; i < N * N; ++i)
        out[i] = product[i];
}

// The textbook rotation in the plane of axes i and j, in an n x n matrix.
template <int N>
void setPlaneRotation(double* m, int i, int j, double a)
{
    setIdentity<N>(m);
    double s, c;
    qlsSinCos(a, s, c);
    m[i * N + i] = c;
    m[i * N + j] = -s;
    m[j * N + i] = s;
    m[j * N + j] = c;
}

} // namespace

void qlsSetNaN(__QLSMatrix2& matrix) { fillNaN(matrix.m); }
void qlsSetNaN(__QLSMatrix3& matrix) { fillNaN(matrix.m); }
void qlsSetNaN(__QLSMatrix4& matrix) { fillNaN(matrix.m); }
void qlsSetIdentity(__QLSMatrix2& matrix) { setIdentity<2>(matrix.m); }
void qlsSetIdentity(__QLSMatrix3& matrix) { setIdentity<3>(matrix.m); }
void qlsSetIdentity(__QLSMatrix4& matrix) { setIdentity<4>(matrix.m); }

void qlsMultiply(__QLSMatrix2& out, const __QLSMatrix2& a, const __QLSMatrix2& b) { multiply<2>(out.m, a.m, b.m); }
void qlsMultiply(__QLSMatrix3& out, const __QLSMatrix3& a, const __QLSMatrix3& b) { multiply<3>(out.m, a.m, b.m); }
void qlsMultiply(__QLSMatrix4& out, const __QLSMatrix4& a, const __QLSMatrix4& b) { multiply<4>(out.m, a.m, b.m); }

QLSMatrix2D::QLSMatrix2D() { setIdentity<3>(m.m); }

QLSMatrix2D QLSMatrix2D::operator*(const QLSMatrix2D& other) const
{
    QLSMatrix2D product;
    qlsMultiply(product.m, m, other.m);
    return product;
}

QLSMatrix2D QLSMatrix2D::Rotation(double a)
{
    QLSMatrix2D rotation;
    setPlaneRotation<3>(rotation.m.m, 0, 1, a);
    return rotation;
}

QLSMatrix3D::QLSMatrix3D() { setIdentity<4>(m.m); }

QLSMatrix3D QLSMatrix3D::operator*(const QLSMatrix3D& other) const
{
    QLSMatrix3D product;
    qlsMultiply(product.m, m, other.m);
    return product;
}

QLSMatrix3D QLSMatrix3D::RotationX(double a)
{
    QLSMatrix3D rotation;
    setPlaneRotation<4>(rotation.m.m, 1, 2, a);
    return rotation;
}

QLSMatrix3D QLSMatrix3D::RotationY(double a)
{
    QLSMatrix3D rotation;
    setPlaneRotation<4>(rotation.m.m, 2, 0, a);
    return rotation;
}

QLSMatrix3D QLSMatrix3D::RotationZ(double a)
{
    QLSMatrix3D rotation;
    setPlaneRotation<4>(rotation.m.m, 0, 1, a);
    return rotation;
}

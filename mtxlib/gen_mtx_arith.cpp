// Arithmetic operators of TGenMtx: sums, products, scalars, transpose, powers and comparison.
#include "mtxlib/gen_mtx.h"

namespace MtxLib {

template <typename F>
bool TGenMtx::forEachValue(F f)
{
    if (!makePrivate())
        return false;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            storage->row[i][j] = f(storage->row[i][j]);
    return true;
}

// Over this matrix's size; b must cover it.
template <typename F>
TGenMtx TGenMtx::elementWise(const TGenMtx& b, F f) const
{
    // The result takes this matrix's size and b's extra rows or columns are ignored: a 2x2 with a
    // 3x3 gives a 2x2, while a 3x3 with a 2x2 is refused.
    if (b.Rows() < Rows() || b.Cols() < Cols())
        return refused();
    // The copy shares this matrix's storage until makePrivate, so writing into it cannot reach
    // *this.
    TGenMtx result(*this);
    if (!result.makePrivate())
        return refused();
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            result.storage->row[i][j] = f(storage->row[i][j], b.storage->row[i][j]);
    return result;
}

// Over b's size; this matrix must cover it.
template <typename F>
bool TGenMtx::elementWiseInPlace(const TGenMtx& b, F f)
{
    // Both checks come before any write, so on false this matrix is unchanged; a 3x3 with a 2x2
    // changes only its upper-left 2x2.
    if (b.Rows() > Rows() || b.Cols() > Cols() || !makePrivate())
        return false;
    for (int i = 0; i < b.Rows(); ++i)
        for (int j = 0; j < b.Cols(); ++j)
            storage->row[i][j] = f(storage->row[i][j], b.storage->row[i][j]);
    return true;
}

TGenMtx TGenMtx::operator-() const
{
    TGenMtx result(*this);
    if (!result.forEachValue([](double v) { return -v; }))
        return refused();
    return result;
}

// A size mismatch or a failed makePrivate is not reported; the matrix is simply left as it was.
TGenMtx& TGenMtx::operator+=(const TGenMtx& other)
{
    elementWiseInPlace(other, [](double a, double b) { return a + b; });
    return *this;
}

TGenMtx& TGenMtx::operator-=(const TGenMtx& other)
{
    elementWiseInPlace(other, [](double a, double b) { return a - b; });
    return *this;
}

TGenMtx& TGenMtx::operator*=(const TGenMtx& other)
{
    // The product goes into a separate matrix because every entry needs the original row values;
    // when the product has no storage this matrix keeps its values.
    const TGenMtx product = *this * other;
    if (product.storage)
        *this = product;
    return *this;
}

TGenMtx& TGenMtx::operator*=(double x)
{
    forEachValue([x](double v) { return v * x; });
    return *this;
}

TGenMtx& TGenMtx::operator/=(double x)
{
    forEachValue([x](double v) { return v / x; });
    return *this;
}

TGenMtx& TGenMtx::operator^=(unsigned n)
{
    *this = *this ^ n;
    return *this;
}

TGenMtx operator+(const TGenMtx& a, const TGenMtx& b)
{
    return a.elementWise(b, [](double x, double y) { return x + y; });
}

TGenMtx operator-(const TGenMtx& a, const TGenMtx& b)
{
    return a.elementWise(b, [](double x, double y) { return x - y; });
}

TGenMtx operator*(const TGenMtx& a, const TGenMtx& b)
{
    // b needs at least a.Cols() rows and any further rows are ignored: a 2x3 times a 4x2 gives a
    // 2x2 built from b's first three rows.
    const int inner = a.Cols();
    if (b.Rows() < inner)
        return TGenMtx::refused();
    TGenMtx result(a.Rows(), b.Cols());
    if (!result.storage)
        return result;
    for (int i = 0; i < a.Rows(); ++i)
        for (int j = 0; j < b.Cols(); ++j) {
            double sum = 0.0;
            for (int k = 0; k < inner; ++k)
                sum += a.storage->row[i][k] * b.storage->row[k][j];
            result.storage->row[i][j] = sum;
        }
    return result;
}

TGenMtx operator*(const TGenMtx& a, double x)
{
    TGenMtx result(a);
    if (!result.forEachValue([x](double v) { return v * x; }))
        return TGenMtx::refused();
    return result;
}

TGenMtx operator*(double x, const TGenMtx& a)
{
    return a * x;
}

TGenMtx operator/(const TGenMtx& a, double x)
{
    // Multiplies by the reciprocal, so a result can differ in the last bit from dividing each
    // entry by x.
    return a * (1.0 / x);
}

TGenMtx operator/(const TGenMtx& a, const TGenMtx& b)
{
    // a times the inverse of b, that is division from the right.
    return a * !b;
}

TGenMtx operator/(double x, const TGenMtx& b)
{
    return !b * x;
}

TGenMtx operator~(const TGenMtx& a)
{
    TGenMtx result(a.Cols(), a.Rows());
    if (!result.storage)
        return result;
    for (int i = 0; i < a.Rows(); ++i)
        for (int j = 0; j < a.Cols(); ++j)
            result.storage->row[j][i] = a.storage->row[i][j];
    return result;
}

TGenMtx operator^(const TGenMtx& a, unsigned n)
{
    TGenMtx result(a);
    // The counter is 64-bit so that k <= n turns false past n even when n is the largest unsigned
    // value; each pass multiplies by a once more and stops at the first product without storage.
    for (uint64_t k = 2; k <= n; ++k) {
        result = result * a;
        if (!result.storage)
            break;
    }
    return result;
}

bool operator==(const TGenMtx& a, const TGenMtx& b)
{
    // Sizes are compared first; entries then compare with double ==, so a NaN entry makes two
    // matrices unequal and 0.0 equals -0.0.
    if (a.Rows() != b.Rows() || a.Cols() != b.Cols())
        return false;
    for (int i = 0; i < a.Rows(); ++i)
        for (int j = 0; j < a.Cols(); ++j)
            if (a.storage->row[i][j] != b.storage->row[i][j])
                return false;
    return true;
}

bool operator!=(const TGenMtx& a, const TGenMtx& b)
{
    return !(a == b);
}

} // namespace MtxLib

// Elimination on TGenMtx: pivot choice, linear systems, determinant, inverse and the quantities
// built on them.
#include "mtxlib/gen_mtx.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace MtxLib {

namespace {

// Returned by the square-only queries when the matrix is not square or working storage cannot be
// made.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lets WorkStorage free a base_mat with plain delete when an elimination returns early.
struct StorageDeleter {
    void operator()(base_mat* storage) const { delete storage; }
};
// Working storage of one elimination, never shared.
using WorkStorage = std::unique_ptr<base_mat, StorageDeleter>;

// The row from `first` on with the largest non-zero magnitude in column col, the earliest on
// ties; -1 when the value there is 0.0. The running best starts below every magnitude so that
// only a strictly greater, non-zero value replaces it.
int findPivotRow(const base_mat& m, int first, int col)
{
    // Example: column values 0, -3, 3 from first: the 0 is passed over, -3 is taken with magnitude
    // 3, and 3 does not beat it, so the -3 row is chosen.
    double best = -1.0;
    int chosen = first;
    for (int r = first; r < int(m.rows); ++r) {
        const double value = m.row[r][col];
        if (std::fabs(value) > best && value != 0.0) {
            best = std::fabs(value);
            chosen = r;
        }
    }
    // When every value is 0.0, chosen stays at first and this check yields -1.
    return m.row[chosen][col] == 0.0 ? -1 : chosen;
}

// Determinant of square working storage, which it reduces.
double determinant(base_mat& t)
{
    const int n = int(t.rows);
    // The determinant is the product of the pivots with its sign flipped once per row swap; for
    // [[0,2],[3,4]] the rows swap (value -1), then pivots 3 and 2 give -6.
    double value = 1.0;
    for (int k = 0; k < n; ++k) {
        const int p = findPivotRow(t, k, k);
        if (p < 0)
            return 0.0;
        if (p != k) {
            std::swap(t.row[p], t.row[k]);
            value = -value;
        }
        value *= t.row[k][k];
        // Only columns right of k are updated; entries below the pivot are never read again, as
        // later pivots search later columns.
        for (int i = k + 1; i < n; ++i) {
            const double f = t.row[i][k] / t.row[k][k];
            for (int j = k + 1; j < n; ++j)
                t.row[i][j] -= f * t.row[k][j];
        }
    }
    return value;
}

} // namespace

// Returns -1 for a row outside the square part, a failed makePrivate or an all-zero column below
// it; 0 when row already holds the pivot; otherwise the row swapped into place.
int TGenMtx::pivot(int row)
{
    if (row < 0 || row >= Rows() || row >= Cols() || !makePrivate())
        return -1;
    const int chosen = findPivotRow(*storage, row, row);
    if (chosen < 0)
        return -1;
    if (chosen == row)
        return 0;
    std::swap(storage->row[chosen], storage->row[row]);
    return chosen;
}

TGenMtx* TGenMtx::Solve(const TGenMtx& b) const
{
    TGenMtx reduced = refused();
    return Solve(b, reduced);
}

TGenMtx* TGenMtx::Solve(const TGenMtx& b, TGenMtx& reduced) const
{
    const int n = Rows();
    if (!storage || !b.storage || Cols() != n || b.Rows() != n)
        return nullptr;
    // Elimination runs on [A | b] at once, so every row operation also reaches the right-hand
    // sides.
    const int width = n + b.Cols();
    WorkStorage t(base_mat::Create(n, width));
    if (!t)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        std::copy_n(storage->row[i], n, t->row[i]);
        std::copy_n(b.storage->row[i], b.Cols(), t->row[i] + n);
    }

    for (int k = 0; k < n; ++k) {
        const int p = findPivotRow(*t, k, k);
        if (p < 0)
            return nullptr;
        std::swap(t->row[p], t->row[k]);
        const double pivotValue = t->row[k][k];
        // Dividing the pivot row leaves 1 on the diagonal, which lets back substitution skip the
        // division.
        for (int j = k; j < width; ++j)
            t->row[k][j] /= pivotValue;
        for (int i = k + 1; i < n; ++i) {
            const double a = t->row[i][k];
            for (int j = k; j < width; ++j)
                t->row[i][j] -= a * t->row[k][j];
        }
    }

    // Ownership of the solution passes to the caller through release; every failure returns
    // nullptr.
    std::unique_ptr<TGenMtx> x(new (std::nothrow) TGenMtx(n, b.Cols()));
    if (!x || !x->storage)
        return nullptr;
    // The working storage leaves t here and becomes augmented, from which reduced receives the
    // upper-triangular form.
    const TGenMtx augmented(t.release());
    reduced = augmented;
    // Example: A = [[2,1],[4,3]], b = [[3],[7]] reduces to [[1,0.75 | 1.75],[0,1 | 1]], and back
    // substitution gives x = (1, 1).
    for (int c = 0; c < b.Cols(); ++c)
        for (int m = n - 1; m >= 0; --m) {
            double value = augmented.storage->row[m][n + c];
            for (int j = m + 1; j < n; ++j)
                value -= augmented.storage->row[m][j] * x->storage->row[j][c];
            x->storage->row[m][c] = value;
        }
    return x.release();
}

double TGenMtx::Det() const
{
    if (Rows() != Cols())
        return kNaN;
    WorkStorage t(base_mat::Create(Rows(), Cols(), storage ? storage->row : nullptr));
    return t ? determinant(*t) : kNaN;
}

// The minor drops the given row and column, and its determinant takes the sign (-1)^(row+col),
// negative at (0, 1) for example.
double TGenMtx::Cofact(int row, int col) const
{
    const int n = Rows();
    if (Cols() != n || row < 0 || col < 0 || row >= n || col >= n)
        return kNaN;
    WorkStorage minor(base_mat::Create(n - 1, n - 1));
    if (!minor)
        return kNaN;
    for (int i = 0, mi = 0; i < n; ++i) {
        if (i == row)
            continue;
        for (int j = 0, mj = 0; j < n; ++j)
            if (j != col)
                minor->row[mi][mj++] = storage->row[i][j];
        ++mi;
    }
    const double value = determinant(*minor);
    return (row + col) % 2 ? -value : value;
}

TGenMtx TGenMtx::Adj() const
{
    const int n = Rows();
    if (Cols() != n)
        return refused();
    TGenMtx result(n, n);
    if (!result.storage)
        return result;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            result.storage->row[j][i] = Cofact(i, j);
    return result;
}

double TGenMtx::Cond() const
{
    if (Rows() != Cols())
        return kNaN;
    const TGenMtx inverse = !*this;
    // A matrix with no inverse here is reported as infinitely ill-conditioned.
    return inverse.storage ? Norm() * inverse.Norm() : std::numeric_limits<double>::infinity();
}

TGenMtx TGenMtx::Sqrt() const
{
    const int n = Rows();
    if (Cols() != n)
        return refused();
    TGenMtx result(n, n);
    if (!result.storage)
        return result;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            result.storage->row[j][i] = std::sqrt(storage->row[i][j]);
    return result;
}

// Gauss-Jordan elimination: the row swaps, scalings and subtractions that reduce m to the unit
// matrix are applied alike to r, which starts as the unit matrix and ends as the inverse.
TGenMtx operator!(TGenMtx m)
{
    // The argument is the caller's matrix shared; making it private keeps the caller's intact.
    const int n = m.Rows();
    if (m.Cols() != n || !m.makePrivate())
        return TGenMtx::refused();
    TGenMtx r(n, n);
    if (!r.storage || !r.Unit())
        return TGenMtx::refused();
    double** mr = m.storage ? m.storage->row : nullptr;
    double** rr = r.storage->row;
    for (int k = 0; k < n; ++k) {
        const int p = findPivotRow(*m.storage, k, k);
        if (p < 0)
            return TGenMtx::refused();
        if (p != k) {
            std::swap(mr[p], mr[k]);
            std::swap(rr[p], rr[k]);
        }
        const double pivotValue = mr[k][k];
        for (int j = 0; j < n; ++j) {
            mr[k][j] /= pivotValue;
            rr[k][j] /= pivotValue;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed.
        for (int i = 0; i < n; ++i) {
            if (i == k)
                continue;
            const double a = mr[i][k];
            for (int j = 0; j < n; ++j) {
                mr[i][j] -= a * mr[k][j];
                rr[i][j] -= a * rr[k][j];
            }
        }
    }
    return r;
}

} // namespace MtxLib

// Storage handling, element access, filling and the shape predicates of TGenMtx.
#include "mtxlib/gen_mtx.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MtxLib {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Where writes go that cannot reach the matrix (out of range, or no private copy possible).
double& discardedCell()
{
    static thread_local double cell;
    cell = kNaN;
    return cell;
}

} // namespace

TGenMtx::TGenMtx() : storage(base_mat::Create(4, 4)) {}

TGenMtx::TGenMtx(int rows, int cols) : storage(base_mat::Create(rows, cols)) {}

TGenMtx::TGenMtx(int rows, int cols, const double* values) : storage(base_mat::Create(rows, cols))
{
    if (!storage || !values)
        return;
    for (int i = 0; i < rows; ++i)
        std::copy_n(values + size_t(i) * size_t(cols), cols, storage->row[i]);
}

TGenMtx::TGenMtx(const TGenMtx& other) : storage(other.storage)
{
    if (storage)
        ++storage->refs;
}

TGenMtx& TGenMtx::operator=(const TGenMtx& other)
{
    // The source's reference is taken first so that self-assignment never frees the storage.
    base_mat* source = other.storage;
    if (source)
        ++source->refs;
    release();
    storage = source;
    return *this;
}

TGenMtx::~TGenMtx()
{
    release();
}

void TGenMtx::release()
{
    if (storage && --storage->refs == 0)
        delete storage;
    storage = nullptr;
}

bool TGenMtx::clone()
{
    if (!storage)
        return true;
    base_mat* copy = base_mat::Create(Rows(), Cols(), storage->row);
    if (!copy)
        return false;
    release();
    storage = copy;
    return true;
}

bool TGenMtx::realloc(int rows, int cols)
{
    if (!IsAllowedMtxSize(rows, cols))
        return false;
    if (storage && storage->refs == 1 && uint32_t(rows) == storage->allocRows &&
        uint32_t(cols) == storage->allocCols) {
        storage->rows = uint32_t(rows);
        storage->cols = uint32_t(cols);
        return true;
    }
    base_mat* fresh = base_mat::Create(rows, cols);
    if (!fresh)
        return false;
    const int keptRows = std::min(rows, Rows());
    const int keptCols = std::min(cols, Cols());
    for (int i = 0; i < keptRows; ++i)
        std::copy_n(storage->row[i], keptCols, fresh->row[i]);
    release();
    storage = fresh;
    return true;
}

bool TGenMtx::SetSize(int rows, int cols)
{
    if (rows == Rows() && cols == Cols())
        return true;
    const int oldRows = Rows();
    const int oldCols = Cols();
    // Kept allocations may hold stale values outside the current size, hence the zeroing.
    if (!realloc(rows, cols))
        return false;
    for (int i = 0; i < rows; ++i) {
        const int firstCleared = i < oldRows ? oldCols : 0;
        if (firstCleared < cols)
            std::fill(storage->row[i] + firstCleared, storage->row[i] + cols, 0.0);
    }
    return true;
}

double TGenMtx::operator()(int row, int col) const
{
    return inside(row, col) ? storage->row[row][col] : kNaN;
}

double& TGenMtx::operator()(int row, int col)
{
    if (!inside(row, col) || !makePrivate())
        return discardedCell();
    return storage->row[row][col];
}

bool TGenMtx::Null(int rows, int cols)
{
    if ((rows != Rows() || cols != Cols()) && !realloc(rows, cols))
        return false;
    return Null();
}

bool TGenMtx::Null()
{
    if (!makePrivate())
        return false;
    for (int i = 0; i < Rows(); ++i)
        std::fill_n(storage->row[i], Cols(), 0.0);
    return true;
}

bool TGenMtx::Unit(int n)
{
    if ((n != Rows() || n != Cols()) && !realloc(n, n))
        return false;
    return Unit();
}

bool TGenMtx::Unit()
{
    if (!makePrivate())
        return false;
    if (!storage)
        return true;
    const uint32_t n = std::min(storage->rows, storage->cols);
    storage->rows = storage->cols = n;
    for (uint32_t i = 0; i < n; ++i) {
        std::fill_n(storage->row[i], n, 0.0);
        storage->row[i][i] = 1.0;
    }
    return true;
}

bool TGenMtx::setRowValues(int row, const double* values, int count)
{
    if (row < 0 || row >= Rows() || count != Cols() || !makePrivate())
        return false;
    std::copy_n(values, count, storage->row[row]);
    return true;
}

bool TGenMtx::CopySubMatrix(int srcRow, int srcCol, int nRows, int nCols, int dstRow, int dstCol,
                            TGenMtx& dst) const
{
    const auto fits = [](int first, int count, int size) {
        return first >= 0 && count >= 0 && first <= size && count <= size - first;
    };
    if (!fits(srcRow, nRows, Rows()) || !fits(srcCol, nCols, Cols()) ||
        !fits(dstRow, nRows, dst.Rows()) || !fits(dstCol, nCols, dst.Cols()))
        return false;
    // Holding the source makes dst copy its storage when the two share it (dst may be *this).
    const TGenMtx source(*this);
    if (!dst.makePrivate())
        return false;
    for (int i = 0; i < nRows; ++i)
        std::copy_n(source.storage->row[srcRow + i] + srcCol, nCols,
                    dst.storage->row[dstRow + i] + dstCol);
    return true;
}

double TGenMtx::Norm() const
{
    double sum = 0.0;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            sum += storage->row[i][j] * storage->row[i][j];
    return std::sqrt(sum);
}

bool TGenMtx::IsSingular() const
{
    return Rows() == Cols() && Det() == 0.0;
}

bool TGenMtx::IsDiagonal() const
{
    if (Rows() != Cols())
        return false;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            if (i != j && storage->row[i][j] != 0.0)
                return false;
    return true;
}

bool TGenMtx::IsScalar() const
{
    if (!IsDiagonal())
        return false;
    for (int i = 1; i < Rows(); ++i)
        if (storage->row[i][i] != storage->row[0][0])
            return false;
    return true;
}

bool TGenMtx::IsUnit() const
{
    return IsScalar() && Rows() > 0 && storage->row[0][0] == 1.0;
}

bool TGenMtx::IsNull() const
{
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            if (storage->row[i][j] != 0.0)
                return false;
    return true;
}

bool TGenMtx::IsSymmetric() const
{
    if (Rows() != Cols())
        return false;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            if (storage->row[i][j] != storage->row[j][i])
                return false;
    return true;
}

bool TGenMtx::IsSkewSymmetric() const
{
    if (Rows() != Cols())
        return false;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            if (storage->row[i][j] != -storage->row[j][i])
                return false;
    return true;
}

bool TGenMtx::IsUpperTriangular() const
{
    if (Rows() != Cols())
        return false;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j + 1 < i; ++j)
            if (storage->row[i][j] != 0.0)
                return false;
    return true;
}

bool TGenMtx::IsLowerTriangular() const
{
    if (Rows() != Cols())
        return false;
    for (int i = 0; i < Rows(); ++i)
        for (int j = i + 2; j < Cols(); ++j)
            if (storage->row[i][j] != 0.0)
                return false;
    return true;
}

bool TGenMtx::Equals(const TGenMtx& other, double tolerance) const
{
    if (other.Rows() < Rows() || other.Cols() < Cols())
        return false;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Cols(); ++j)
            if (std::fabs(storage->row[i][j] - other.storage->row[i][j]) >= tolerance)
                return false;
    return true;
}

} // namespace MtxLib

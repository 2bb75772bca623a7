// Allocation of matrix storage without exceptions.
#include "mtxlib/base_mat.h"

#include <algorithm>
#include <new>

namespace MtxLib {

bool IsAllowedMtxSize(int rows, int cols)
{
    if (rows < 0 || cols < 0)
        return false;
    return int64_t(rows) * std::max(cols, 1) <= kMaxMtxValues;
}

base_mat* base_mat::Create(int rows, int cols, const double* const* sourceRows)
{
    if (!IsAllowedMtxSize(rows, cols))
        return nullptr;
    base_mat* storage = new (std::nothrow) base_mat;
    if (!storage)
        return nullptr;
    const size_t rowCount = size_t(rows);
    const size_t colCount = size_t(cols);
    storage->row = new (std::nothrow) double*[rowCount];
    storage->values = new (std::nothrow) double[rowCount * colCount]();
    if (!storage->row || !storage->values) {
        delete storage;
        return nullptr;
    }
    for (size_t i = 0; i < rowCount; ++i) {
        storage->row[i] = storage->values + i * colCount;
        if (sourceRows)
            std::copy_n(sourceRows[i], colCount, storage->row[i]);
    }
    storage->rows = storage->allocRows = uint32_t(rows);
    storage->cols = storage->allocCols = uint32_t(cols);
    return storage;
}

base_mat::~base_mat()
{
    delete[] values;
    delete[] row;
}

} // namespace MtxLib

// The storage record shared by matrices: the values of one matrix, its current and allocated
// sizes and the number of matrices holding it.
#pragma once

#include <cstdint>

namespace MtxLib {

// Most values one matrix may hold; a row without columns counts as one value. Elimination is
// cubic in the size, so nothing useful is lost, and no request can ask for unbounded memory.
constexpr int64_t kMaxMtxValues = int64_t(1) << 24;

// True when rows x cols is a size a matrix may take: neither is negative and the count of
// values stays within kMaxMtxValues.
bool IsAllowedMtxSize(int rows, int cols);

struct base_mat {
    // Row i starts at row[i]; rows are exchanged by swapping these pointers.
    double** row = nullptr;
    uint32_t rows = 0;
    uint32_t cols = 0;
    uint32_t allocRows = 0;
    uint32_t allocCols = 0;
    int32_t refs = 1;

    // New storage with count 1 whose rows are copied from the first cols values of each
    // sourceRows[i], or zeros without a source. Null when the size is refused or memory
    // runs out.
    static base_mat* Create(int rows, int cols, const double* const* sourceRows = nullptr);

    ~base_mat();
    base_mat(const base_mat&) = delete;
    base_mat& operator=(const base_mat&) = delete;

private:
    base_mat() = default;
    // The single block every row points into.
    double* values = nullptr;
};

} // namespace MtxLib

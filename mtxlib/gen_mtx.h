// Dense matrix of doubles with shared copy-on-write storage: copies and assignments share the
// values, and the first write through any sharer gives that sharer its own copy.
//
// Nothing throws. A size is refused when it is negative or holds more than kMaxMtxValues
// values; a refused size and memory that runs out are reported the same way:
//  - operations that report a result answer false (SetSize, realloc, clone, Null, Unit, SetRow,
//    CopySubMatrix), a null pointer (Solve) or NaN (Det, Cofact, Cond), leaving the matrix as
//    it was;
//  - a constructor, and an operator that makes a new matrix, yields an empty 0 x 0 matrix;
//  - a compound assignment leaves the matrix as it was.
// Operands that do not fit are refused the same way instead of being read out of range: a
// binary operator yields an empty matrix, a compound assignment changes nothing. Elements out
// of range read as NaN; writes to them, or writes for which no private copy could be made, are
// dropped. The inverse of a singular matrix is an empty matrix.
#pragma once

#include "mtxlib/base_mat.h"

namespace MtxLib {

class TGenMtx {
public:
    // A 4 x 4 matrix of zeros.
    TGenMtx();
    TGenMtx(int rows, int cols);
    // rows x cols filled row by row from rows * cols values; zeros when values is null.
    TGenMtx(int rows, int cols, const double* values);
    TGenMtx(const TGenMtx& other);
    TGenMtx& operator=(const TGenMtx& other);
    virtual ~TGenMtx();

    // Replaces shared storage by a private copy of the current values.
    virtual bool clone();
    // Gives the matrix rows x cols. Private storage of exactly that allocation only takes the
    // new current size and keeps its contents; otherwise new zeroed storage receives the block
    // the old and new sizes have in common.
    virtual bool realloc(int rows, int cols);
    // Swaps into `row` the row (from `row` down) with the largest non-zero magnitude in column
    // `row`, the earliest on ties. Returns the index swapped in, 0 when no swap was needed, or
    // -1 when the column holds only zeros below and at the diagonal.
    virtual int pivot(int row);

    int Rows() const { return storage ? int(storage->rows) : 0; }
    int Cols() const { return storage ? int(storage->cols) : 0; }

    // Resizes keeping the values inside the old size; every cell outside it becomes 0.0.
    bool SetSize(int rows, int cols);

    // Zero-based. A reference obtained for writing stays valid only until the matrix is next
    // copied, assigned or resized.
    double operator()(int row, int col) const;
    double& operator()(int row, int col);

    bool Null(int rows, int cols);
    bool Null();
    bool Unit(int n);
    // The identity over the smaller of the current row and column counts.
    bool Unit();
    // Sets row `row` from exactly Cols() values.
    template <typename... Values>
    bool SetRow(int row, Values... values)
    {
        const double list[sizeof...(Values) + 1] = {static_cast<double>(values)...};
        return setRowValues(row, list, int(sizeof...(Values)));
    }
    // Copies the nRows x nCols block at (srcRow, srcCol) into dst at (dstRow, dstCol).
    bool CopySubMatrix(int srcRow, int srcCol, int nRows, int nCols, int dstRow, int dstCol,
                       TGenMtx& dst) const;

    TGenMtx operator-() const;
    TGenMtx& operator+=(const TGenMtx& other);
    TGenMtx& operator-=(const TGenMtx& other);
    TGenMtx& operator*=(const TGenMtx& other);
    TGenMtx& operator*=(double x);
    TGenMtx& operator/=(double x);
    TGenMtx& operator^=(unsigned n);

    // Solves this * X = b; the caller deletes the result. The second form also receives the
    // reduced augmented matrix [U | b'] (U upper triangular with unit diagonal).
    TGenMtx* Solve(const TGenMtx& b) const;
    TGenMtx* Solve(const TGenMtx& b, TGenMtx& reduced) const;
    // NaN for a matrix that is not square.
    double Det() const;
    double Cofact(int row, int col) const;
    TGenMtx Adj() const;
    double Norm() const;
    // +infinity for a singular matrix.
    double Cond() const;
    // Element (j, i) is the square root of element (i, j); empty for a non-square matrix.
    TGenMtx Sqrt() const;

    bool IsSingular() const;
    bool IsDiagonal() const;
    bool IsScalar() const;
    bool IsUnit() const;
    bool IsNull() const;
    bool IsSymmetric() const;
    bool IsSkewSymmetric() const;
    // Looks only below the first subdiagonal.
    bool IsUpperTriangular() const;
    // Looks only above the first superdiagonal.
    bool IsLowerTriangular() const;
    // Over this matrix's size: true when every absolute difference is below tolerance. False
    // when other is smaller.
    bool Equals(const TGenMtx& other, double tolerance) const;

    friend TGenMtx operator+(const TGenMtx& a, const TGenMtx& b);
    friend TGenMtx operator-(const TGenMtx& a, const TGenMtx& b);
    friend TGenMtx operator*(const TGenMtx& a, const TGenMtx& b);
    friend TGenMtx operator*(const TGenMtx& a, double x);
    friend TGenMtx operator~(const TGenMtx& a);
    friend TGenMtx operator!(TGenMtx a);
    // a multiplied by itself n - 1 times; n = 0 and n = 1 both give a.
    friend TGenMtx operator^(const TGenMtx& a, unsigned n);
    friend bool operator==(const TGenMtx& a, const TGenMtx& b);

private:
    explicit TGenMtx(base_mat* adopted) : storage(adopted) {}
    // The empty matrix without storage that stands for a refused or failed result.
    static TGenMtx refused() { return TGenMtx(static_cast<base_mat*>(nullptr)); }
    // Makes the storage this matrix's own before a write.
    bool makePrivate() { return !storage || storage->refs == 1 || clone(); }
    void release();
    bool inside(int row, int col) const
    {
        return row >= 0 && col >= 0 && row < Rows() && col < Cols();
    }
    bool setRowValues(int row, const double* values, int count);
    // Applies f to every value, in place.
    template <typename F>
    bool forEachValue(F f);
    template <typename F>
    TGenMtx elementWise(const TGenMtx& b, F f) const;
    template <typename F>
    bool elementWiseInPlace(const TGenMtx& b, F f);

    base_mat* storage;
};

TGenMtx operator*(double x, const TGenMtx& a);
TGenMtx operator/(const TGenMtx& a, double x);
TGenMtx operator/(const TGenMtx& a, const TGenMtx& b);
TGenMtx operator/(double x, const TGenMtx& b);
bool operator!=(const TGenMtx& a, const TGenMtx& b);

} // namespace MtxLib

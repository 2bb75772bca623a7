// The general matrix: copy-on-write isolation, sizes, algebra, elimination and predicates.
#include "mtxlib/gen_mtx.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using MtxLib::TGenMtx;

namespace {

TGenMtx make(int rows, int cols, std::vector<double> values)
{
    EXPECT_EQ(values.size(), size_t(rows * cols));
    return TGenMtx(rows, cols, values.data());
}

// The values of m, read one by one, so that expectations never go through shared storage.
std::vector<double> valuesOf(const TGenMtx& m)
{
    std::vector<double> values;
    for (int i = 0; i < m.Rows(); ++i)
        for (int j = 0; j < m.Cols(); ++j)
            values.push_back(m(i, j));
    return values;
}

const std::vector<double> kSample = {2, -1, 0, 1, 3, 4, 0, 5, 6};

TEST(GenMtx, ConstructionAndElementAccess)
{
    const TGenMtx byDefault;
    EXPECT_EQ(byDefault.Rows(), 4);
    EXPECT_EQ(byDefault.Cols(), 4);
    EXPECT_TRUE(byDefault.IsNull());

    const TGenMtx filled = make(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(filled(0, 2), 3);
    EXPECT_EQ(filled(1, 0), 4);
    EXPECT_EQ(TGenMtx(2, 3), make(2, 3, {0, 0, 0, 0, 0, 0}));

    TGenMtx written = filled;
    EXPECT_TRUE(std::isnan(written(2, 0)));
    EXPECT_TRUE(std::isnan(written(0, -1)));
    written(5, 5) = 7;
    written(-1, 0) = 7;
    EXPECT_EQ(valuesOf(written), valuesOf(filled));
}

// Every mutating operation applied to one of two sharers must leave the other as it was.
TEST(GenMtx, WritesThroughOneSharerNeverShowInTheOther)
{
    const TGenMtx other = make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 2});
    struct Case {
        const char* name;
        std::function<void(TGenMtx&)> mutate;
    };
    const Case cases[] = {
        {"element", [](TGenMtx& m) { m(1, 1) = 99; }},
        {"SetSize", [](TGenMtx& m) { m.SetSize(3, 2); }},
        {"SetSize grow", [](TGenMtx& m) { m.SetSize(4, 4); }},
        {"realloc", [](TGenMtx& m) { m.realloc(2, 2); }},
        {"Null", [](TGenMtx& m) { m.Null(); }},
        {"Null sized", [](TGenMtx& m) { m.Null(3, 3); }},
        {"Unit", [](TGenMtx& m) { m.Unit(); }},
        {"Unit sized", [](TGenMtx& m) { m.Unit(3); }},
        {"SetRow", [](TGenMtx& m) { m.SetRow(0, 7, 8, 9); }},
        {"CopySubMatrix into", [&](TGenMtx& m) { other.CopySubMatrix(0, 0, 2, 2, 1, 1, m); }},
        {"CopySubMatrix within", [](TGenMtx& m) { m.CopySubMatrix(0, 0, 2, 2, 1, 1, m); }},
        {"+=", [&](TGenMtx& m) { m += other; }},
        {"-=", [&](TGenMtx& m) { m -= other; }},
        {"*= matrix", [&](TGenMtx& m) { m *= other; }},
        {"*= scalar", [](TGenMtx& m) { m *= 3.0; }},
        {"/= scalar", [](TGenMtx& m) { m /= 3.0; }},
        {"^=", [](TGenMtx& m) { m ^= 3; }},
        {"pivot", [](TGenMtx& m) { EXPECT_EQ(m.pivot(1), 2); }},
        {"assignment", [&](TGenMtx& m) { m = other; }},
    };
    for (const Case& c : cases) {
        const TGenMtx original = make(3, 3, kSample);
        TGenMtx copy = original;
        c.mutate(copy);
        EXPECT_EQ(valuesOf(original), kSample) << c.name;
        EXPECT_NE(valuesOf(copy), kSample) << c.name;
    }
}

TEST(GenMtx, AssignmentToItselfAndReadsKeepValues)
{
    TGenMtx m = make(3, 3, kSample);
    const TGenMtx& alias = m;
    m = alias;
    EXPECT_EQ(valuesOf(m), kSample);

    // Operations that only read, including the inverse of a by-value copy, leave m alone.
    const TGenMtx shared = m;
    (void)!m;
    (void)m.Det();
    const std::unique_ptr<TGenMtx> solved(m.Solve(make(3, 1, {1, 2, 3})));
    (void)m.Equals(shared, 1.0);
    EXPECT_EQ(valuesOf(shared), kSample);
    EXPECT_EQ(valuesOf(m), kSample);
}

TEST(GenMtx, SetSizeKeepsOldCellsAndZeroesNewOnes)
{
    TGenMtx m = make(3, 3, kSample);
    ASSERT_TRUE(m.SetSize(3, 1));
    ASSERT_TRUE(m.SetSize(3, 3));
    EXPECT_EQ(m, make(3, 3, {2, 0, 0, 1, 0, 0, 0, 0, 0}));

    TGenMtx grown = make(2, 2, {1, 2, 3, 4});
    ASSERT_TRUE(grown.SetSize(3, 3));
    EXPECT_EQ(grown, make(3, 3, {1, 2, 0, 3, 4, 0, 0, 0, 0}));

    // A kept allocation takes the new size with its old contents.
    TGenMtx kept = make(2, 3, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(kept.Unit());
    EXPECT_EQ(kept, make(2, 2, {1, 0, 0, 1}));
    ASSERT_TRUE(kept.realloc(2, 3));
    EXPECT_EQ(kept, make(2, 3, {1, 0, 3, 0, 1, 6}));

    // A sharer of a kept allocation keeps its own size when the other one grows back.
    TGenMtx unit = make(2, 3, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(unit.Unit());
    const TGenMtx sharer = unit;
    ASSERT_TRUE(unit.SetSize(2, 3));
    EXPECT_EQ(unit, make(2, 3, {1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(sharer, make(2, 2, {1, 0, 0, 1}));
}

TEST(GenMtx, RefusedSizesAllocateNothingAndChangeNothing)
{
    struct Size {
        int rows, cols;
    };
    const Size refused[] = {{-1, 3}, {3, -1}, {INT_MAX, INT_MAX}, {4097, 4097},
                            {INT_MAX, 0},  {1 << 24, 2}};
    for (const Size s : refused) {
        const std::string label = std::to_string(s.rows) + " x " + std::to_string(s.cols);
        const TGenMtx constructed(s.rows, s.cols);
        EXPECT_EQ(constructed.Rows(), 0) << label;
        EXPECT_EQ(constructed.Cols(), 0) << label;

        TGenMtx m = make(2, 2, {1, 2, 3, 4});
        EXPECT_FALSE(m.SetSize(s.rows, s.cols)) << label;
        EXPECT_FALSE(m.realloc(s.rows, s.cols)) << label;
        EXPECT_FALSE(m.Null(s.rows, s.cols)) << label;
        EXPECT_EQ(m, make(2, 2, {1, 2, 3, 4})) << label;
    }
    TGenMtx unit = make(2, 2, {1, 2, 3, 4});
    EXPECT_FALSE(unit.Unit(-2));
    EXPECT_EQ(unit, make(2, 2, {1, 2, 3, 4}));
    EXPECT_EQ(TGenMtx(4096, 4096).Rows(), 4096);
}

TEST(GenMtx, ArithmeticOperators)
{
    const TGenMtx a = make(2, 3, {1, 2, 3, 4, 5, 6});
    const TGenMtx b = make(3, 2, {7, 8, 9, 10, 11, 12});
    EXPECT_EQ(a * b, make(2, 2, {58, 64, 139, 154}));
    EXPECT_EQ(b * a, make(3, 3, {39, 54, 69, 49, 68, 87, 59, 82, 105}));
    EXPECT_EQ(~a, make(3, 2, {1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(a + a, a * 2.0);
    EXPECT_EQ(2.0 * a, a * 2.0);
    EXPECT_TRUE((a - a).IsNull());
    EXPECT_EQ(a / 4.0, make(2, 3, {0.25, 0.5, 0.75, 1, 1.25, 1.5}));

    // Division by a scalar multiplies by its reciprocal, compound division divides; for 5 / 3
    // the two round differently.
    ASSERT_NE(5.0 / 3.0, 5.0 * (1.0 / 3.0));
    TGenMtx divided = make(1, 1, {5});
    divided /= 3.0;
    EXPECT_EQ(divided(0, 0), 5.0 / 3.0);
    EXPECT_EQ((make(1, 1, {5}) / 3.0)(0, 0), 5.0 * (1.0 / 3.0));

    TGenMtx compound = a;
    compound += a;
    compound -= make(1, 1, {10});
    EXPECT_EQ(compound, make(2, 3, {-8, 4, 6, 8, 10, 12}));
    compound *= b;
    EXPECT_EQ(compound, make(2, 2, {46, 48, 278, 308}));

    const TGenMtx negated = -make(1, 2, {0.0, 1.5});
    EXPECT_TRUE(std::signbit(negated(0, 0)));
    EXPECT_EQ(negated(0, 1), -1.5);
}

TEST(GenMtx, OperandsThatDoNotFitAreRefused)
{
    const TGenMtx a = make(2, 3, {1, 2, 3, 4, 5, 6});
    const TGenMtx small = make(1, 1, {1});
    for (const TGenMtx& result : {a + small, a - small, a * a, a / a, 1.0 / a, a ^ 2}) {
        EXPECT_EQ(result.Rows(), 0);
        EXPECT_EQ(result.Cols(), 0);
    }
    TGenMtx target = small;
    target += a;
    target -= a;
    EXPECT_EQ(target, small);
    TGenMtx row = make(1, 3, {1, 2, 3});
    row *= small;
    EXPECT_EQ(row, make(1, 3, {1, 2, 3}));

    TGenMtx dst(2, 2);
    EXPECT_FALSE(a.CopySubMatrix(1, 1, 2, 2, 0, 0, dst));
    EXPECT_FALSE(a.CopySubMatrix(0, 0, 2, 2, 1, 0, dst));
    EXPECT_FALSE(a.CopySubMatrix(0, 0, -1, 2, 0, 0, dst));
    EXPECT_TRUE(dst.IsNull());
    EXPECT_FALSE(dst.SetRow(0, 1.0, 2.0, 3.0));
    EXPECT_FALSE(dst.SetRow(2, 1.0, 2.0));
    EXPECT_TRUE(dst.SetRow(1, 1, 2.5));
    EXPECT_EQ(dst, make(2, 2, {0, 0, 1, 2.5}));
}

TEST(GenMtx, CopySubMatrixMovesABlock)
{
    const TGenMtx source = make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    TGenMtx dst(2, 3);
    ASSERT_TRUE(source.CopySubMatrix(1, 1, 2, 2, 0, 1, dst));
    EXPECT_EQ(dst, make(2, 3, {0, 5, 6, 0, 8, 9}));

    // Overlapping source and destination inside one matrix read the values from before.
    TGenMtx self = source;
    ASSERT_TRUE(self.CopySubMatrix(0, 0, 2, 2, 1, 1, self));
    EXPECT_EQ(self, make(3, 3, {1, 2, 3, 4, 1, 2, 7, 4, 5}));
}

TEST(GenMtx, ComparisonIsExactAndEqualsUsesAStrictTolerance)
{
    const TGenMtx a = make(2, 2, {1, 2, 3, 4});
    EXPECT_TRUE(a == make(2, 2, {1, 2, 3, 4}));
    EXPECT_TRUE(a != make(2, 2, {1, 2, 3, 4.5}));
    EXPECT_TRUE(a != make(1, 4, {1, 2, 3, 4}));
    const TGenMtx withNaN = make(1, 1, {NAN});
    EXPECT_FALSE(withNaN == withNaN);

    EXPECT_FALSE(a.Equals(a, 0.0));
    EXPECT_TRUE(a.Equals(make(2, 2, {1, 2, 3, 4.25}), 0.5));
    EXPECT_FALSE(a.Equals(make(2, 2, {1, 2, 3, 4.5}), 0.5));
    // Only this matrix's size is compared; a smaller other cannot match.
    EXPECT_TRUE(make(1, 1, {1}).Equals(a, 0.1));
    EXPECT_FALSE(a.Equals(make(1, 1, {1}), 0.1));
}

TEST(GenMtx, PowerMultipliesRepeatedly)
{
    const TGenMtx a = make(2, 2, {1, 1, 1, 0});
    EXPECT_EQ(a ^ 0, a);
    EXPECT_EQ(a ^ 1, a);
    EXPECT_EQ(a ^ 10, make(2, 2, {89, 55, 55, 34}));
    TGenMtx inPlace = a;
    inPlace ^= 3;
    EXPECT_EQ(inPlace, a * a * a);
}

TEST(GenMtx, SolveFindsTheSolutionAndTheReducedSystem)
{
    const TGenMtx a = make(3, 3, {0, 2, 1, 1, 1, 1, 2, 1, 3});
    // Right-hand sides of the solutions (1, 2, 3) and (-1, 0, 4).
    const TGenMtx b = make(3, 2, {7, 4, 6, 3, 13, 10});
    TGenMtx reduced;
    std::unique_ptr<TGenMtx> x(a.Solve(b, reduced));
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->Equals(make(3, 2, {1, -1, 2, 0, 3, 4}), 1e-12));
    ASSERT_EQ(reduced.Rows(), 3);
    ASSERT_EQ(reduced.Cols(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reduced(i, i), 1.0);
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(reduced(i, j), 0.0);
    }
    std::unique_ptr<TGenMtx> single(a.Solve(b));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(*single, *x);
}

TEST(GenMtx, SolveRefusesWithoutTouchingTheReducedMatrix)
{
    const TGenMtx zeroColumn = make(3, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6});
    const TGenMtx square = make(3, 3, kSample);
    struct Case {
        const char* name;
        TGenMtx a;
        TGenMtx b;
    };
    const Case cases[] = {
        {"zero column", zeroColumn, TGenMtx(3, 1)},
        {"short right-hand side", square, TGenMtx(2, 1)},
        {"not square", TGenMtx(3, 2), TGenMtx(3, 1)},
    };
    for (const Case& c : cases) {
        TGenMtx reduced = make(1, 1, {42});
        EXPECT_EQ(c.a.Solve(c.b, reduced), nullptr) << c.name;
        EXPECT_EQ(reduced, make(1, 1, {42})) << c.name;
    }
}

TEST(GenMtx, PivotTakesTheEarliestLargestNonZero)
{
    struct Case {
        std::vector<double> column; // column 0 of a 3 x 3 matrix whose rows are tagged in column 1
        int result;
        double tagOfRow0;
    };
    const Case cases[] = {
        {{0, 2, 2}, 1, 1},  {{0, -2, 3}, 2, 2}, {{5, 5, -5}, 0, 0},
        {{1, -3, 3}, 1, 1}, {{0, 0, 0}, -1, 0},
    };
    for (const Case& c : cases) {
        TGenMtx m(3, 3);
        for (int i = 0; i < 3; ++i) {
            m(i, 0) = c.column[size_t(i)];
            m(i, 1) = i;
        }
        EXPECT_EQ(m.pivot(0), c.result) << c.column[0] << "," << c.column[1] << "," << c.column[2];
        EXPECT_EQ(m(0, 1), c.tagOfRow0);
    }
}

TEST(GenMtx, DeterminantAndItsRelatives)
{
    // The pivot of the first column is taken from row 1: one exchange, one sign change.
    const TGenMtx swapped = make(3, 3, {0, 1, 2, 2, 3, 4, 2, 5, 7});
    EXPECT_DOUBLE_EQ(swapped.Det(), 2.0);
    EXPECT_NEAR(make(3, 3, kSample).Det(), 2 * (18 - 20) + 1 * 6, 1e-12);
    EXPECT_EQ(make(3, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6}).Det(), 0.0);
    EXPECT_TRUE(std::isnan(TGenMtx(2, 3).Det()));

    const TGenMtx a = make(3, 3, kSample);
    EXPECT_DOUBLE_EQ(a.Cofact(0, 1), -6.0);
    TGenMtx identity(3, 3);
    identity.Unit();
    EXPECT_TRUE((a.Adj() * a).Equals(identity * a.Det(), 1e-12));
    EXPECT_EQ(make(2, 2, {3, 4, 0, 0}).Norm(), 5.0);
    EXPECT_EQ(TGenMtx(0, 0).Norm(), 0.0);
    EXPECT_DOUBLE_EQ(identity.Cond(), 3.0);
    EXPECT_TRUE(std::isinf(make(2, 2, {1, 2, 2, 4}).Cond()));
    EXPECT_EQ(make(2, 2, {4, 9, 16, 25}).Sqrt(), make(2, 2, {2, 4, 3, 5}));
}

TEST(GenMtx, InverseOfARigidTransformation)
{
    const double c = std::cos(0.7), s = std::sin(0.7);
    const TGenMtx t = make(4, 4, {c, -s, 0, 1.5, s, c, 0, -2, 0, 0, 1, 0.25, 0, 0, 0, 1});
    TGenMtx identity(4, 4);
    identity.Unit();
    const TGenMtx inverse = !t;
    EXPECT_TRUE((inverse * t).Equals(identity, 1e-12));
    EXPECT_TRUE((t * inverse).Equals(identity, 1e-12));
    EXPECT_TRUE((t / t).Equals(identity, 1e-12));
    EXPECT_TRUE((2.0 / t).Equals(inverse * 2.0, 1e-12));

    const TGenMtx singular = make(2, 2, {1, 2, 2, 4});
    EXPECT_EQ((!singular).Rows(), 0);
    EXPECT_EQ((!TGenMtx(2, 3)).Rows(), 0);
}

TEST(GenMtx, ShapePredicates)
{
    struct Case {
        const char* name;
        TGenMtx m;
        bool singular, diagonal, scalar, unit, null, symmetric, skew, upper, lower;
    };
    const Case cases[] = {
        {"identity", make(2, 2, {1, 0, 0, 1}), false, true, true, true, false, true, false, true, true},
        {"scalar", make(2, 2, {3, 0, 0, 3}), false, true, true, false, false, true, false, true, true},
        {"diagonal", make(2, 2, {3, 0, 0, 2}), false, true, false, false, false, true, false, true, true},
        {"zeros", TGenMtx(2, 2), true, true, true, false, true, true, true, true, true},
        {"zeros not square", TGenMtx(2, 3), false, false, false, false, true, false, false, false, false},
        {"skew", make(2, 2, {0, 2, -2, 0}), false, false, false, false, false, false, true, true, true},
        {"first subdiagonal only", make(3, 3, {1, 2, 3, 4, 5, 6, 0, 0, 9}), false, false, false, false,
         false, false, false, true, false},
        {"below the subdiagonal", make(3, 3, {1, 0, 0, 0, 5, 0, 7, 0, 9}), false, false, false, false,
         false, false, false, false, true},
        {"first superdiagonal only", make(3, 3, {1, 2, 0, 4, 5, 6, 7, 8, 9}), false, false, false,
         false, false, false, false, false, true},
        {"singular", make(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1}), true, false, false, false, false, false,
         false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.IsSingular(), c.singular) << c.name;
        EXPECT_EQ(c.m.IsDiagonal(), c.diagonal) << c.name;
        EXPECT_EQ(c.m.IsScalar(), c.scalar) << c.name;
        EXPECT_EQ(c.m.IsUnit(), c.unit) << c.name;
        EXPECT_EQ(c.m.IsNull(), c.null) << c.name;
        EXPECT_EQ(c.m.IsSymmetric(), c.symmetric) << c.name;
        EXPECT_EQ(c.m.IsSkewSymmetric(), c.skew) << c.name;
        EXPECT_EQ(c.m.IsUpperTriangular(), c.upper) << c.name;
        EXPECT_EQ(c.m.IsLowerTriangular(), c.lower) << c.name;
    }
}

TEST(GenMtx, NullAndUnitTakeTheirSizes)
{
    TGenMtx m = make(2, 3, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(m.Unit(3));
    EXPECT_EQ(m, make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
    ASSERT_TRUE(m.Null(1, 2));
    EXPECT_EQ(m, TGenMtx(1, 2));
    TGenMtx tall = make(3, 2, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(tall.Unit());
    EXPECT_EQ(tall, make(2, 2, {1, 0, 0, 1}));
}

} // namespace

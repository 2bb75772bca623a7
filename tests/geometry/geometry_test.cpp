// NaN helpers, plane and space rotations, and the row-vector products of the transform classes.
#include "geometry/rotations.h"
#include "geometry/scalars.h"
#include "geometry/vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// The bound for results of sines and cosines, which are not exact in double.
constexpr double kTolerance = 1e-12;

// qlsIsFinite accepts every value here, NaN and both infinities included, while qlsIsNaN separates
// NaN from the rest.
TEST(Scalars, NaNMarksUnsetAndIsFiniteAcceptsEverything)
{
    double unset = 0;
    qlsSetNaN(unset);
    EXPECT_TRUE(qlsIsNaN(unset));
    const double values[] = {unset, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 0.0, -1.5};
    for (double value : values)
        EXPECT_TRUE(qlsIsFinite(value)) << value;
    EXPECT_FALSE(qlsIsNaN(0.0));
    EXPECT_FALSE(qlsIsNaN(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(sqr(-3.0), 9.0);
    double s, c;
    qlsSinCos(kPi / 6, s, c);
    EXPECT_NEAR(s, 0.5, kTolerance);
    EXPECT_NEAR(c, std::sqrt(3.0) / 2, kTolerance);
}

template <typename T>
bool allNaN(const T& plain)
{
    // Reads the object as an array of doubles, so T must consist only of doubles without padding.
    const auto* element = reinterpret_cast<const double*>(&plain);
    for (size_t i = 0; i < sizeof plain / sizeof(double); ++i)
        if (!qlsIsNaN(element[i]))
            return false;
    return true;
}

TEST(Scalars, SetNaNFillsEveryElementOfThePlainTypes)
{
    __QLSVector2 v2{1, 2};
    __QLSVector3 v3{1, 2, 3};
    __QLSMatrix2 m2{};
    __QLSMatrix3 m3{};
    __QLSMatrix4 m4{};
    qlsSetNaN(v2);
    qlsSetNaN(v3);
    qlsSetNaN(m2);
    qlsSetNaN(m3);
    qlsSetNaN(m4);
    EXPECT_TRUE(allNaN(v2));
    EXPECT_TRUE(allNaN(v3));
    EXPECT_TRUE(allNaN(m2));
    EXPECT_TRUE(allNaN(m3));
    EXPECT_TRUE(allNaN(m4));
}

TEST(Rotate2D, TurnsAnticlockwiseInEveryForm)
{
    double x = 0, y = 0;
    // The six-argument form takes the point, then the sine and cosine: sin 1, cos 0 is a quarter
    // turn, so (1, 0) becomes (0, 1).
    qlsRotate2D(x, y, 1, 0, 1, 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);

    // The five-argument form takes an angle: (2, 1) turned by π becomes (-2, -1), written back
    // into x and y.
    qlsRotate2D(x, y, 2, 1, kPi);
    EXPECT_NEAR(x, -2, kTolerance);
    EXPECT_NEAR(y, -1, kTolerance);

    __QLSVector2 point{2, 1};
    // A turn about the centre (1, 1): (2, 1) is (1, 0) from the centre, turns to (0, 1), and lands
    // at (1, 2).
    qlsRotate2D(point, {1, 1}, kPi / 2);
    EXPECT_NEAR(point.x, 1, kTolerance);
    EXPECT_NEAR(point.y, 2, kTolerance);
    // Sine -1 and cosine 0 turn by -π/2 about the same centre, undoing the previous turn.
    qlsRotate2D(point, {1, 1}, -1, 0);
    EXPECT_NEAR(point.x, 2, kTolerance);
    EXPECT_NEAR(point.y, 1, kTolerance);
}

TEST(Rotate3D, ElevationThenAzimuthGivesTheSphericalDirection)
{
    const double elevation = 0.3, azimuth = 1.1;
    __QLSVector3 p;
    // The point (2, 0, 0) turned by elevation, then by azimuth, reaches the spherical direction
    // with radius 2.
    qlsRotate3D(p, {2, 0, 0}, elevation, azimuth);
    EXPECT_NEAR(p.x, 2 * std::cos(elevation) * std::cos(azimuth), kTolerance);
    EXPECT_NEAR(p.y, 2 * std::cos(elevation) * std::sin(azimuth), kTolerance);
    EXPECT_NEAR(p.z, 2 * std::sin(elevation), kTolerance);

    // The other order would tilt a point on the y axis; elevation first leaves it level.
    __QLSVector3 q{0, 1, 0};
    // The output and the input are the same object, so the function must read the input before
    // writing.
    qlsRotate3D(q, q, std::sin(elevation), std::cos(elevation), std::sin(azimuth), std::cos(azimuth));
    EXPECT_NEAR(q.x, -std::sin(azimuth), kTolerance);
    EXPECT_NEAR(q.y, std::cos(azimuth), kTolerance);
    EXPECT_NEAR(q.z, 0, kTolerance);
}

TEST(Matrix3D, RotationXTurnsTheYAxisDown)
{
    // As a row vector times the matrix, RotationX(π/2) sends (0, 1, 0) to (0, 0, -1): a turn of
    // -π/2 from y towards z.
    const QLSVector3D turned = QLSVector3D(0, 1, 0, 1) * QLSMatrix3D::RotationX(kPi / 2);
    EXPECT_NEAR(turned.x, 0, kTolerance);
    EXPECT_NEAR(turned.y, 0, kTolerance);
    EXPECT_NEAR(turned.z, -1, kTolerance);
    EXPECT_EQ(turned.w, 1);

    QLSVector3D scaled(0, 2, 0, 2);
    // With w = 2 the result is divided by w: (0, 2, 0) turns to (0, 0, -2), then (0, 0, -1) with w
    // = 1.
    scaled *= QLSMatrix3D::RotationX(kPi / 2);
    EXPECT_NEAR(scaled.z, -1, kTolerance) << "divided by the homogeneous component";
    EXPECT_EQ(scaled.w, 1);
}

TEST(Matrix3D, AxisRotationsMatchThePlaneRotationByTheOppositeAngle)
{
    // Each builder, applied to a row, turns its plane (first axis towards second) by -a.
    struct Case {
        const char* axis;
        QLSMatrix3D (*build)(double);
        int first, second;
    };
    // The planes follow the cyclic order: X turns y towards z, Y turns z towards x, and Z turns x
    // towards y.
    const Case cases[] = {{"X", QLSMatrix3D::RotationX, 1, 2},
                          {"Y", QLSMatrix3D::RotationY, 2, 0},
                          {"Z", QLSMatrix3D::RotationZ, 0, 1}};
    const double a = 0.7;
    const double start[3] = {0.25, -1.5, 2.0};
    for (const Case& c : cases) {
        const QLSVector3D turned = QLSVector3D(start[0], start[1], start[2]) * c.build(a);
        const double result[3] = {turned.x, turned.y, turned.z};
        double expected[3] = {start[0], start[1], start[2]};
        // Only the two coordinates of the plane change; the third keeps its start value.
        qlsRotate2D(expected[c.first], expected[c.second], start[c.first], start[c.second], -a);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(result[i], expected[i], kTolerance) << c.axis << " element " << i;
    }
}

TEST(Matrix3D, ProductsComposeInRowOrder)
{
    const QLSMatrix3D a = QLSMatrix3D::RotationZ(0.4);
    const QLSMatrix3D b = QLSMatrix3D::RotationX(-1.2);
    const QLSVector3D v(1, 2, 3);
    // For row vectors, a * b applies a first, so both products give the same vector.
    const QLSVector3D once = v * (a * b);
    const QLSVector3D twice = (v * a) * b;
    EXPECT_NEAR(once.x, twice.x, kTolerance);
    EXPECT_NEAR(once.y, twice.y, kTolerance);
    EXPECT_NEAR(once.z, twice.z, kTolerance);

    // Turns about the same axis add their angles: 0.4 + 0.5 = 0.9.
    const QLSMatrix3D sum = QLSMatrix3D::RotationZ(0.4) * QLSMatrix3D::RotationZ(0.5);
    const QLSMatrix3D direct = QLSMatrix3D::RotationZ(0.9);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(sum.m.m[i], direct.m.m[i], kTolerance) << i;
}

TEST(Matrix2D, RotationOfAHomogeneousPlanePoint)
{
    QLSVector2D p(1, 0);
    // Like the 3D builders, a turn of π/2 applied to a row takes (1, 0) to (0, -1).
    p *= QLSMatrix2D::Rotation(kPi / 2);
    EXPECT_NEAR(p.x, 0, kTolerance);
    EXPECT_NEAR(p.y, -1, kTolerance);
    EXPECT_EQ(p.w, 1);
    // Turns by π/2 and -π/2 compose to the 3 × 3 identity, read through operator() by row and
    // column.
    const QLSMatrix2D full = QLSMatrix2D::Rotation(kPi / 2) * QLSMatrix2D::Rotation(-kPi / 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(full(r, c), r == c ? 1 : 0, kTolerance);
}

TEST(PlainMatrices, IdentityAndProducts)
{
    __QLSMatrix2 a{{1, 2, 3, 4}};
    const __QLSMatrix2 b{{5, 6, 7, 8}};
    // Row-major: [1 2; 3 4][5 6; 7 8] gives 1·5 + 2·7 = 19 first, then 22, 43 and 50.
    qlsMultiply(a, a, b);
    const double expected[4] = {19, 22, 43, 50};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.m[i], expected[i]) << "the output may alias an input; element " << i;

    __QLSVector2 v{1, 1};
    // The row (1, 1) times [1 2; 3 4] gives (1 + 3, 2 + 4) = (4, 6).
    qlsMultiply(v, v, __QLSMatrix2{{1, 2, 3, 4}});
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.y, 6);

    __QLSMatrix3 identity;
    qlsSetIdentity(identity);
    __QLSVector3 w{1, -2, 3};
    qlsMultiply(w, w, identity);
    EXPECT_EQ(w.x, 1);
    EXPECT_EQ(w.y, -2);
    EXPECT_EQ(w.z, 3);

    __QLSMatrix4 m4;
    qlsSetIdentity(m4);
    // Compared exactly: multiplying by the identity adds only exact zeros, so each element equals
    // the rotation's.
    qlsMultiply(m4, m4, QLSMatrix3D::RotationY(0.3).m);
    const QLSMatrix3D rotation = QLSMatrix3D::RotationY(0.3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m4.m[i], rotation.m.m[i]) << i;
}

} // namespace

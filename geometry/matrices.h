// Plain square matrices and the homogeneous transform classes, stored row by row: element
// (r, c) of an n x n matrix is element r * n + c. Points are rows multiplied from the left.
#pragma once

struct __QLSMatrix2 {
    double m[4];
};
struct __QLSMatrix3 {
    double m[9];
};
struct __QLSMatrix4 {
    double m[16];
};

void qlsSetNaN(__QLSMatrix2& matrix);
void qlsSetNaN(__QLSMatrix3& matrix);
void qlsSetNaN(__QLSMatrix4& matrix);
void qlsSetIdentity(__QLSMatrix2& matrix);
void qlsSetIdentity(__QLSMatrix3& matrix);
void qlsSetIdentity(__QLSMatrix4& matrix);
// out = a x b; out may be a or b.
void qlsMultiply(__QLSMatrix2& out, const __QLSMatrix2& a, const __QLSMatrix2& b);
void qlsMultiply(__QLSMatrix3& out, const __QLSMatrix3& a, const __QLSMatrix3& b);
void qlsMultiply(__QLSMatrix4& out, const __QLSMatrix4& a, const __QLSMatrix4& b);

// Homogeneous plane transform (3 x 3), the identity when built.
class QLSMatrix2D {
public:
    QLSMatrix2D();
    double& operator()(int row, int column) { return m.m[row * 3 + column]; }
    double operator()(int row, int column) const { return m.m[row * 3 + column]; }
    QLSMatrix2D operator*(const QLSMatrix2D& other) const;

    // The textbook rotation matrix of angle a; applied to a row vector it turns by -a.
    static QLSMatrix2D Rotation(double a);

    __QLSMatrix3 m;
};

// Homogeneous space transform (4 x 4), the identity when built. The rotation builders fill
// the textbook matrix of each axis; applied to a row vector they turn by -a about that axis.
class QLSMatrix3D {
public:
    QLSMatrix3D();
    double& operator()(int row, int column) { return m.m[row * 4 + column]; }
    double operator()(int row, int column) const { return m.m[row * 4 + column]; }
    QLSMatrix3D operator*(const QLSMatrix3D& other) const;

    static QLSMatrix3D RotationX(double a);
    static QLSMatrix3D RotationY(double a);
    static QLSMatrix3D RotationZ(double a);

    __QLSMatrix4 m;
};

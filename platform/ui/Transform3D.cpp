/*
 * Builds 4x4 transforms for row vectors and multiplies them, each builder starting from the
 * identity and setting only the entries it needs.
 */
#include "platform/ui/Transform3D.h"

#include <cmath>

namespace platform::ui {

Transform3D Transform3D::translation(double x, double y, double z) {
    Transform3D t;
    t.m41 = x;
    t.m42 = y;
    t.m43 = z;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz) {
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

// The axis-angle formula with its signs laid out for row vectors: a quarter turn about z gives m12
// = 1 and m21 = -1, so (1, 0, 0) goes to (0, 1, 0), but for rounding.
Transform3D Transform3D::rotation(double radians, double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    // An axis of no length has no direction and would divide by zero, so the result is the
    // identity.
    if (len == 0)
        return {};
    x /= len;
    y /= len;
    z /= len;
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    const double k = 1 - c;
    Transform3D t;
    t.m11 = c + k * x * x;
    t.m12 = k * x * y + s * z;
    t.m13 = k * x * z - s * y;
    t.m21 = k * x * y - s * z;
    t.m22 = c + k * y * y;
    t.m23 = k * y * z + s * x;
    t.m31 = k * x * z + s * y;
    t.m32 = k * y * z - s * x;
    t.m33 = c + k * z * z;
    return t;
}

// The third row and column stay the identity's, so z passes through unchanged.
Transform3D Transform3D::fromAffine(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

// The product is this * n, which for row vectors applies this one first: scaling by 2, then
// translating by 10 puts x = 3 at 16, while the other order gives 26.
Transform3D Transform3D::concat(const Transform3D& n) const {
    const double l[4][4] = {
        {m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
    const double r[4][4] = {{n.m11, n.m12, n.m13, n.m14},
                            {n.m21, n.m22, n.m23, n.m24},
                            {n.m31, n.m32, n.m33, n.m34},
                            {n.m41, n.m42, n.m43, n.m44}};
    double o[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                o[i][j] += l[i][k] * r[k][j];
    return {o[0][0], o[0][1], o[0][2], o[0][3], o[1][0], o[1][1], o[1][2], o[1][3],
            o[2][0], o[2][1], o[2][2], o[2][3], o[3][0], o[3][1], o[3][2], o[3][3]};
}

} // namespace platform::ui

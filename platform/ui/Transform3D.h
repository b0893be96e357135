#pragma once

#include "platform/ui/AffineTransform.h"

namespace platform::ui {

// A layer's 4x4 transform, row vectors as the layer model has them (m41..m43 translate; m34
// gives perspective). Rendering draws its affine part only.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const Transform3D&) const = default;

    static Transform3D identity() { return {}; }
    static Transform3D translation(double x, double y, double z);
    static Transform3D scale(double sx, double sy, double sz);
    // About the axis (x, y, z), which need not be of unit length.
    static Transform3D rotation(double radians, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& t);

    bool isIdentity() const { return *this == Transform3D{}; }
    // This transform, then `next`.
    Transform3D concat(const Transform3D& next) const;
    AffineTransform affinePart() const { return {m11, m12, m21, m22, m41, m42}; }
};

} // namespace platform::ui

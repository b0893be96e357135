#pragma once

#include "platform/foundation/Value.h"

#include <memory>

namespace platform::media {

// The adjustments a client sends with a video, as a property-list dictionary. Every key is
// optional; a key not listed here, or a value of the wrong kind or out of range, makes the
// whole dictionary malformed.
//   kQIVideoAdjustmentsTrimStartKey  number, seconds >= 0 (default 0)
//   kQIVideoAdjustmentsTrimEndKey    number, seconds > the start (default: the end)
//   kQIVideoAdjustmentsRotationKey   integer, clockwise degrees: 0, 90, 180 or 270
inline constexpr const char* kQIVideoAdjustmentsTrimStartKey = "trimStartSeconds";
inline constexpr const char* kQIVideoAdjustmentsTrimEndKey = "trimEndSeconds";
inline constexpr const char* kQIVideoAdjustmentsRotationKey = "rotationDegrees";

class QIVideoAdjustments {
public:
    // Null when the dictionary is malformed.
    static std::shared_ptr<QIVideoAdjustments> initWithPropertyListDictionary(const Dictionary& d);

    double trimStart() const { return trimStart_; }
    double trimEnd() const { return trimEnd_; } // 0 = to the end
    int rotation() const { return rotation_; }
    bool hasTrim() const { return trimStart_ > 0 || trimEnd_ > 0; }

    QIVideoAdjustments(double trimStart, double trimEnd, int rotation);

private:
    double trimStart_;
    double trimEnd_;
    int rotation_;
};

} // namespace platform::media

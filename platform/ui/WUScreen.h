#pragma once

#include "platform/ui/Geometry.h"

namespace platform::ui {

// The display of the simulated device: one of two variants, at scale 2. The variant comes
// from VELBIN_DEVICE_VARIANT (0 or 1) unless a test or the host sets it.
class WUScreen {
public:
    static constexpr double kScale = 2;

    static int zuic_deviceVariant();
    static void setDeviceVariant(int variant);
    static Rect bounds();
    static double scale() { return kScale; }
    static Size sizeForVariant(int variant);
    // The variant an environment value names: "0" or "1"; 0 for anything else.
    static int parseVariant(const char* text);
};

} // namespace platform::ui

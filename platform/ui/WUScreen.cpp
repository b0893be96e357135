/*
 * Keeps the simulated device's variant in one atomic and derives the screen's bounds from it. The
 * environment is read once, on first use, and setDeviceVariant() replaces that value.
 */
#include "platform/ui/WUScreen.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform::ui {

namespace {

std::atomic<int>& variant() {
    static std::atomic<int> v{WUScreen::parseVariant(std::getenv("VELBIN_DEVICE_VARIANT"))};
    return v;
}

} // namespace

int WUScreen::parseVariant(const char* text) {
    return text && std::strcmp(text, "1") == 0 ? 1 : 0;
}

int WUScreen::zuic_deviceVariant() {
    return variant();
}
// Anything but 1 is stored as 0.
void WUScreen::setDeviceVariant(int v) {
    variant() = v == 1 ? 1 : 0;
}

Size WUScreen::sizeForVariant(int v) {
    return v == 1 ? Size{162, 197} : Size{136, 170};
}

Rect WUScreen::bounds() {
    return Rect{{0, 0}, sizeForVariant(zuic_deviceVariant())};
}

} // namespace platform::ui

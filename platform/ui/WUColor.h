/*
 * Holds a colour as four plain numbers, with a few fixed colours and a conversion from 0...255
 * channels.
 */
#pragma once

namespace platform::ui {

// Components 0...1, not premultiplied.
struct WUColor {
    // The default is fully transparent, equal to clear() and not to black().
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const WUColor&) const = default;

    static WUColor white() { return {1, 1, 1, 1}; }
    static WUColor black() { return {0, 0, 0, 1}; }
    static WUColor clear() { return {0, 0, 0, 0}; }
    static WUColor systemGray() { return {0.56, 0.56, 0.58, 1}; }
    // Nothing is clamped, and alpha is already 0...1: rgb(255, 51, 0) gives red 1, green 0.2, blue
    // 0, alpha 1.
    static WUColor rgb(int r, int g, int b, double alpha = 1) {
        return {r / 255.0, g / 255.0, b / 255.0, alpha};
    }
    WUColor withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
};

} // namespace platform::ui

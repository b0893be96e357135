#pragma once

#include "platform/ui/WUColor.h"
#include "platform/ui/WUFont.h"

#include <optional>
#include <set>
#include <string>

namespace platform::ui {

enum class WUTextAlignment { Left = 0, Center = 1, Right = 2, Natural = 4 };
enum class WULineBreakMode {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5
};

struct JXParagraphStyle {
    WUTextAlignment alignment = WUTextAlignment::Natural;
    double lineSpacing = 0; // added between lines, in points
    WULineBreakMode lineBreakMode = WULineBreakMode::WordWrap;
    bool operator==(const JXParagraphStyle&) const = default;
};

// The attributes of a run of text, as an attribute dictionary holds them: each unset one is
// the label's or the default. Markers are the callers' own keys set to true.
struct JXTextAttributes {
    std::optional<WUFont> font;
    std::optional<WUColor> foregroundColor;
    std::optional<double> kern;
    std::optional<JXParagraphStyle> paragraphStyle;
    std::set<std::string> markers;

    // Takes every attribute `other` sets.
    void addAttributes(const JXTextAttributes& other) {
        if (other.font)
            font = other.font;
        if (other.foregroundColor)
            foregroundColor = other.foregroundColor;
        if (other.kern)
            kern = other.kern;
        if (other.paragraphStyle)
            paragraphStyle = other.paragraphStyle;
        markers.insert(other.markers.begin(), other.markers.end());
    }
    bool hasMarker(const std::string& key) const { return markers.count(key) != 0; }
    bool operator==(const JXTextAttributes&) const = default;
};

} // namespace platform::ui

#pragma once

#include <string>
#include <vector>

namespace platform::ui {

enum class WUFontWeight { Regular, Medium, Semibold, Bold, Heavy };

// A font feature as descriptors name them: (type, selector).
struct WUFontFeature {
    int type = 0;
    int selector = 0;
    bool operator==(const WUFontFeature&) const = default;
};

// Types and selectors the apps ask for.
inline constexpr WUFontFeature kLowerCaseSmallCaps{37, 1};
inline constexpr WUFontFeature kUpperCaseSmallCaps{38, 1};
inline constexpr WUFontFeature kMonospacedNumbers{6, 0};

// A font of the one family at a size, weight and features; metrics come from pango.
class WUFont {
public:
    static WUFont systemFontOfSize(double size, WUFontWeight weight = WUFontWeight::Regular);
    static WUFont boldSystemFontOfSize(double size) {
        return systemFontOfSize(size, WUFontWeight::Bold);
    }
    // "body", "caption1", "caption2", "headline", "footnote"; anything else is body.
    static WUFont preferredFontForTextStyle(const std::string& style);
    static double pointSizeForTextStyle(const std::string& style);

    double pointSize() const { return size_; }
    WUFontWeight weight() const { return weight_; }
    const std::vector<WUFontFeature>& featureSettings() const { return features_; }

    // The same font with these features added (WUFontDescriptorFeatureSettingsAttribute).
    WUFont fontByAddingFeatures(const std::vector<WUFontFeature>& features) const;
    WUFont fontWithSize(double size) const;
    double _scaledValueForValue(double value) const { return value; }

    double ascender() const;
    // Below the baseline: negative.
    double descender() const;
    double lineHeight() const;
    double capHeight() const;

    // What pango is asked for.
    std::string pangoDescription() const;
    std::string openTypeFeatures() const;
    bool smallCaps() const;

    bool operator==(const WUFont&) const = default;

private:
    WUFont(double size, WUFontWeight weight) : size_(size), weight_(weight) {}
    bool has(WUFontFeature f) const;

    double size_;
    WUFontWeight weight_;
    std::vector<WUFontFeature> features_;
};

} // namespace platform::ui

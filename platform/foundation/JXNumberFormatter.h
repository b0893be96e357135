#pragma once

#include <optional>
#include <string>

namespace platform {

enum class JXNumberFormatterStyle { None = 0, Decimal = 1 };

// Numbers in the current locale: plain (whole, no grouping) or decimal (grouped, up to three
// fraction digits). Both round half to even, as the platform does.
class JXNumberFormatter {
public:
    JXNumberFormatterStyle numberStyle() const { return style_; }
    void setNumberStyle(JXNumberFormatterStyle style) { style_ = style; }

    std::string stringFromNumber(double number) const;
    // The whole text as a number of this style; none otherwise.
    std::optional<double> numberFromString(const std::string& text) const;

    static std::string localizedStringFromNumber(double number, JXNumberFormatterStyle style);

private:
    JXNumberFormatterStyle style_ = JXNumberFormatterStyle::None;
};

} // namespace platform

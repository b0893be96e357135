#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/JXTextAttributes.h"
#include "platform/ui/gfx/Context.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::ui {

// Byte offsets into UTF-8 text.
struct JXRange {
    static constexpr size_t NotFound = static_cast<size_t>(-1);
    size_t location = NotFound;
    size_t length = 0;
    bool found() const { return location != NotFound; }
    size_t end() const { return location + length; }
    bool operator==(const JXRange&) const = default;
};

enum JXStringDrawingOptions : unsigned {
    JXStringDrawingUsesLineFragmentOrigin = 1,
    JXStringDrawingUsesFontLeading = 2,
    JXStringDrawingUsesDeviceMetrics = 8,
    JXStringDrawingTruncatesLastVisibleLine = 32,
};

// Text whose runs carry attributes: fonts, colours, kerning, a paragraph style and markers.
class JXAttributedString {
public:
    struct Run {
        JXRange range;
        JXTextAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    JXAttributedString() = default;
    explicit JXAttributedString(std::string text, JXTextAttributes attributes = {});

    const std::string& string() const { return text_; }
    size_t length() const { return text_.size(); }
    // They cover the text in order; neighbours differ.
    const std::vector<Run>& runs() const { return runs_; }
    JXTextAttributes attributesAtIndex(size_t index) const;

    // Both clip the range to the text.
    void setAttributes(const JXTextAttributes& attributes, JXRange range);
    void addAttributes(const JXTextAttributes& attributes, JXRange range);
    void appendAttributedString(const JXAttributedString& other);

    // The box the text takes within `size`. With the line-fragment origin it wraps at the
    // width from the top left; without, it is one line whose box stands on the baseline at 0.
    // Device metrics give the glyphs' ink; truncating keeps the lines that fit the height.
    // Runs with no font are in the 12 pt system font.
    Rect boundingRectWithSize(Size size, unsigned options) const;

    // The text as the measurer and the drawing back ends take it: runs without a font or a
    // colour get these, every font scaled by `fontScale`.
    gfx::TextRun textRun(const WUFont& font, const WUColor& color, bool rightToLeft,
                         double fontScale = 1) const;
    // The first run's paragraph style, which the whole text follows.
    std::optional<JXParagraphStyle> paragraphStyle() const;

    bool operator==(const JXAttributedString&) const = default;

private:
    void changeAttributes(JXRange range, const JXTextAttributes& attributes, bool replace);
    void splitAt(size_t index);
    void mergeNeighbours();

    std::string text_;
    std::vector<Run> runs_;
};

} // namespace platform::ui

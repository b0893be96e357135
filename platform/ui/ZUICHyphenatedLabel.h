#pragma once

#include "platform/ui/WULabel.h"

namespace platform::ui {

// A label that breaks long words between syllables, with a hyphen, rather than leave a line
// half empty or split a word anywhere.
class ZUICHyphenatedLabel : public WULabel {
public:
    using WULabel::WULabel;
    std::string className() const override { return "ZUICHyphenatedLabel"; }

    // Where a word may break: before each returned letter index, counted in the word.
    static std::vector<size_t> hyphenationPoints(const std::string& word);

protected:
    gfx::TextRun run(const WUFont& f, double width) const override;
};

} // namespace platform::ui

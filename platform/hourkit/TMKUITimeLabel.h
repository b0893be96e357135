#pragma once

#include "platform/hourkit/TMKTimeFormatter.h"
#include "platform/ui/WUFont.h"
#include "platform/ui/WULabel.h"

#include <memory>
#include <optional>

namespace platform::hourkit {

enum TMKUITimeLabelOptions : unsigned {
    // Time and designator, the designator in its own font.
    TMKUITimeLabelOptionTimeAndDesignator = 2,
};

// A label that shows its formatter's time and follows it: every minute unless paused, and
// whenever the formatter's zone, override date or settings change.
class TMKUITimeLabel : public platform::ui::WULabel, public TMKTimeFormatterObserver {
public:
    static std::shared_ptr<TMKUITimeLabel> labelWithOptions(unsigned options);
    ~TMKUITimeLabel() override;
    std::string className() const override { return "TMKUITimeLabel"; }

    unsigned options() const { return options_; }
    const std::shared_ptr<TMKTimeFormatter>& timeFormatter() const { return formatter_; }
    void setTimeFont(const platform::ui::WUFont& timeFont,
                     const platform::ui::WUFont& designatorFont);
    void setPaused(bool paused);
    bool isPaused() const { return formatter_->isPaused(); }

    void timeFormatterTextDidChange(TMKTimeFormatter& formatter) override;

private:
    explicit TMKUITimeLabel(unsigned options);
    void refresh();

    unsigned options_;
    std::shared_ptr<TMKTimeFormatter> formatter_;
    std::optional<platform::ui::WUFont> designatorFont_;
};

} // namespace platform::hourkit

#include "platform/hourkit/TMKUITimeLabel.h"

#include "platform/hourkit/TMKTextAttributes.h"

namespace platform::hourkit {

namespace {
constexpr const char* kLabelPauseReason = "TMKUITimeLabel";
}

std::shared_ptr<TMKUITimeLabel> TMKUITimeLabel::labelWithOptions(unsigned options) {
    std::shared_ptr<TMKUITimeLabel> label(new TMKUITimeLabel(options));
    label->formatter_->addObserver(std::static_pointer_cast<TMKTimeFormatterObserver>(label));
    label->refresh();
    return label;
}

TMKUITimeLabel::TMKUITimeLabel(unsigned options)
    : options_(options), formatter_(std::make_shared<TMKTimeFormatter>()) {}

TMKUITimeLabel::~TMKUITimeLabel() = default;

void TMKUITimeLabel::setTimeFont(const platform::ui::WUFont& timeFont,
                                 const platform::ui::WUFont& designatorFont) {
    font = timeFont;
    designatorFont_ = designatorFont;
    refresh();
    // The time's own font is the label's, not in its text: redrawn though the text holds.
    setNeedsDisplay();
}

void TMKUITimeLabel::setPaused(bool paused) {
    formatter_->setPaused(paused, kLabelPauseReason);
    refresh();
}

void TMKUITimeLabel::timeFormatterTextDidChange(TMKTimeFormatter&) {
    refresh();
}

void TMKUITimeLabel::refresh() {
    platform::ui::JXAttributedString text(formatter_->timeAndDesignatorText());
    const platform::ui::JXRange designator = formatter_->designatorRangeInTimeAndDesignatorText();
    if (designator.found()) {
        platform::ui::JXTextAttributes marked;
        marked.markers.insert(TMKTimeDesignatorAttribute);
        if (options_ & TMKUITimeLabelOptionTimeAndDesignator)
            marked.font = designatorFont_ ? *designatorFont_ : TMKFontWithLocalizedSmallCaps(font);
        text.addAttributes(marked, designator);
    }
    // A formatter tells of every change of its settings, most of which leave the text as it was.
    if (attributedText == text && this->text == text.string())
        return;
    setAttributedText(std::move(text));
}

} // namespace platform::hourkit

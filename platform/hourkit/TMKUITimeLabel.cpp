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
    setAttributedText(std::move(text));
}

} // namespace platform::hourkit

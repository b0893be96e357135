/*
 * Shows a vertically scrolled sentence about the three rings, with a button below it. The sentence
 * is an attributed string built from localized words, so a change of the wheelchair flag rebuilds
 * it and asks for layout. Layout measures the text, puts the button under it and derives the
 * content height, which in turn decides whether the crown hint may appear. Cache callbacks hop to
 * the main queue before they touch the view, and a tap on the button goes to a weakly held
 * delegate.
 */
#include "activity/app/RGGSGettingStartedSummaryView.h"

#include "activity/app/RGLocalizedFormat.h"
#include "activity/app/RGLocalizedString.h"
#include "activity/app/WUButtonUtilities.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/health/VTHealthStore.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

constexpr double kTextInset = 6;
constexpr double kTextWidthFraction = 0.9;
constexpr int kCrownIndicatorHidden = 0;
constexpr int kCrownIndicatorShown = 2;

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
double summaryFontSize() {
    return largeVariant() ? 16 : 15;
}
double summaryLineSpacing() {
    return largeVariant() ? 19 : 17;
}
double buttonHeight() {
    return largeVariant() ? 43 : 37.5;
}
double textToButtonGap() {
    return largeVariant() ? 16 : 12;
}

// The result is appended to a localization key, so the two wordings are separate entries in the
// string table.
std::string suffix(bool wheelchairUser) {
    return VTHealthStore::vgui_localizationStringSuffixForWheelchairUser(wheelchairUser);
}

// Colours and sets in the medium font the first place `word` appears, if it does.
void emphasize(JXAttributedString& text, const std::string& word, const WUColor& color,
               double size) {
    // Searching for an empty string succeeds at position 0, so an empty word is treated as not
    // found.
    const size_t at = word.empty() ? std::string::npos : text.string().find(word);
    if (at == std::string::npos)
        return;
    JXTextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = vu_mediumFontOfSize(size);
    text.addAttributes(attributes, JXRange{at, word.size()});
}

} // namespace

std::shared_ptr<RGGSGettingStartedSummaryView>
RGGSGettingStartedSummaryView::create(Rect frame,
                                      std::shared_ptr<VTWheelchairUseCharacteristicCache> cache) {
    // Plain new is used because std::make_shared cannot reach the private constructor.
    std::shared_ptr<RGGSGettingStartedSummaryView> view(
        new RGGSGettingStartedSummaryView(frame, std::move(cache)));
    // Registration needs a shared_ptr that owns the view, which does not exist until the
    // constructor has returned. The pointer passed shares the view's ownership count but points at
    // its observer base.
    if (view->cache_)
        view->cache_->addObserver(
            std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>(view, view.get()));
    return view;
}

RGGSGettingStartedSummaryView::RGGSGettingStartedSummaryView(
    Rect frame, std::shared_ptr<VTWheelchairUseCharacteristicCache> cache)
    : WUView(frame), descriptionFont_(WUFont::systemFontOfSize(summaryFontSize())),
      cache_(std::move(cache)) {
    setBackgroundColor(WUColor::black());
    scrollView_ = std::make_shared<WUScrollView>(Rect{{0, 0}, frame.size});
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    scrollView_->pagingEnabled = false;
    scrollView_->setBounds(bounds());
    scrollView_->zuic_setCrownInputScrollDirection(
        WUScrollView::kCrownInputScrollDirectionVertical);
    scrollView_->zuic_crownInputSequencer().indicatorMode = kCrownIndicatorHidden;
    scrollView_->zuic_crownInputSequencer().useInvisibleIndicator = true;
    addSubview(scrollView_);
    // Read before the text is built at the end of the constructor, because the stand wording
    // depends on it.
    wheelchairUser_ = cache_ && cache_->isWheelchairUser();

    descriptionText_ = std::make_shared<WULabel>();
    descriptionText_->numberOfLines = 0;
    descriptionText_->textAlignment = WUTextAlignment::Natural;
    descriptionText_->lineBreakMode = WULineBreakMode::WordWrap;
    scrollView_->addSubview(descriptionText_);

    getStartedButton_ = WUButtonUtilities::buttonWithTitle(RGLocalizedString("Get Started", ""));
    getStartedButton_->titleLabel().font = WUFont::systemFontOfSize(largeVariant() ? 16 : 14.5);
    // The handler captures a raw pointer; a shared one would make a cycle, since the view owns the
    // button that keeps the handler.
    getStartedButton_->addTarget(
        this, [this](WUControl&, unsigned) { getStartedButtonTapped(); },
        WUControlEventTouchUpInside);
    scrollView_->addSubview(getStartedButton_);
    updateDescriptionLabelText();
}

RGGSGettingStartedSummaryView::~RGGSGettingStartedSummaryView() {
    if (cache_)
        cache_->removeObserver(nullptr); // drops the expired entry this view left
}

JXAttributedString RGGSGettingStartedSummaryView::descriptionText() const {
    const std::string stand = RGLocalizedString("STAND_WITH_PERIOD" + suffix(wheelchairUser_), "");
    const std::string move = RGLocalizedString("Move.", "");
    const std::string exercise = RGLocalizedString("Exercise.", "");
    // The numbered placeholders let a translation reorder the words: 1 is stand, 2 is move, 3 is
    // exercise, matching the list given to fill().
    const std::string format =
        RGLocalizedString("%1$@ %2$@ %3$@ Try to complete the rings every day.", "");
    JXTextAttributes plain;
    plain.font = descriptionFont_;
    plain.foregroundColor = WUColor::white();
    JXParagraphStyle paragraph;
    // The spacing is from baseline to baseline; the style adds space between lines.
    paragraph.lineSpacing = std::max(0.0, summaryLineSpacing() - descriptionFont_.lineHeight());
    // If the wanted pitch is 19 and the font's line height 18, the style adds 1. A line height of
    // 20 would give -1, which the max turns into 0.
    plain.paragraphStyle = paragraph;
    JXAttributedString text(RGLocalizedFormat::fill(format, {stand, move, exercise}), plain);
    const double size = descriptionFont_.pointSize();
    // The words are looked up in the finished sentence, so colouring works wherever the
    // translation put them. A word that isn't found stays plain white.
    emphasize(text, stand, VGUIMetricColors::sedentaryColors().nonGradientTextColor, size);
    emphasize(text, move, VGUIMetricColors::energyColors().nonGradientTextColor, size);
    emphasize(text, exercise, VGUIMetricColors::briskColors().nonGradientTextColor, size);
    return text;
}

void RGGSGettingStartedSummaryView::updateDescriptionLabelText() {
    descriptionText_->setAttributedText(descriptionText());
    // New text can wrap to another height, which moves the button and changes the content size.
    setNeedsLayout();
}

void RGGSGettingStartedSummaryView::layoutSubviews() {
    const double W = bounds().size.width, H = bounds().size.height;
    // The bounds origin of a scroll view is its scroll position, so it is kept and a layout pass
    // does not jump the page back to the top.
    scrollView_->setBounds(Rect{scrollView_->bounds().origin, {W, H}});
    // The dereference relies on the constructor having set the text before the first layout.
    const JXAttributedString& text = *descriptionText_->attributedText;
    const double oneLine =
        text.boundingRectWithSize(Size{FLT_MAX, FLT_MAX}, JXStringDrawingUsesDeviceMetrics)
            .size.height;
    // Measured on one unbounded line, the glyphs can stand taller than the point size. The surplus
    // is added to the label's height: 18 measured for a 16-point font adds 2.
    const double extra =
        oneLine > descriptionFont_.pointSize() ? oneLine - descriptionFont_.pointSize() : 0;
    const Size wrapped = text.boundingRectWithSize(Size{kTextWidthFraction * W, H},
                                                   JXStringDrawingUsesLineFragmentOrigin)
                             .size;
    // Right to left, the inset is kept from the right edge instead: with W 160 and text 140 wide,
    // x is 14 and the text ends at 154.
    const double x = _shouldReverseLayoutDirection() ? W - kTextInset - wrapped.width : kTextInset;
    descriptionText_->setFrame(
        Rect{{x, 0}, {std::ceil(wrapped.width), std::ceil(wrapped.height + extra)}});
    getStartedButton_->setFrame(
        Rect{{1, descriptionText_->frame().maxY() + textToButtonGap()}, {W - 5, buttonHeight()}});
    // Leaves 1.2 button heights free below the button, 51.6 points in the large variant, so it can
    // be scrolled clear of the bottom edge.
    const double contentHeight = getStartedButton_->frame().maxY() + 1.2 * buttonHeight();
    scrollView_->contentSize = Size{W, contentHeight};
    if (contentHeight > H)
        needContentScrolling_ = true;
}

void RGGSGettingStartedSummaryView::shouldScrollIfNeeded(bool scroll) {
    auto& crown = scrollView_->zuic_crownInputSequencer();
    // The flag is set by layout, so a hint asked for before the first layout stays hidden.
    if (scroll && needContentScrolling_) {
        crown.indicatorMode = kCrownIndicatorShown;
        scrollView_->zuic_flashCrownIndicator();
    } else {
        crown.indicatorMode = kCrownIndicatorHidden;
    }
}

void RGGSGettingStartedSummaryView::wheelchairUseCharacteristicCache(
    VTWheelchairUseCharacteristicCache&, bool wheelchairUsageDidChange) {
    // The cache calls on its own queue.
    std::weak_ptr<WUView> weak = weak_from_this();
    // A weak pointer is captured because the view may be gone by the time the block runs; the lock
    // then yields null and nothing happens.
    platform::dispatch::MainQueue::shared()->async([weak, wheelchairUsageDidChange] {
        if (auto view = std::static_pointer_cast<RGGSGettingStartedSummaryView>(weak.lock()))
            view->setWheelchairUser(wheelchairUsageDidChange);
    });
}

void RGGSGettingStartedSummaryView::setWheelchairUser(bool wheelchairUser) {
    // An unchanged value returns early and saves a text rebuild and a layout pass.
    if (wheelchairUser == wheelchairUser_)
        return;
    wheelchairUser_ = wheelchairUser;
    updateDescriptionLabelText();
}

void RGGSGettingStartedSummaryView::getStartedButtonTapped() {
    // With no delegate set, or one already destroyed, the tap does nothing.
    if (auto d = delegate_.lock())
        d->gettingStartedSummaryViewContinueButtonTapped(*this);
}

} // namespace ringdial

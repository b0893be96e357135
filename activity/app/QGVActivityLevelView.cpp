/*
 * Stacks a grey prompt over three buttons in a crown-scrolled column and reports a tap as the
 * energy stored at the button's index. The constructor makes the subviews with empty titles,
 * setActivityLevels fills the titles, and layoutSubviews places everything from top to bottom. The
 * first layout also measures the titles to choose one height for all three buttons, and keeps that
 * choice for later layouts. Buttons and levels are tied by index alone.
 */
#include "activity/app/QGVActivityLevelView.h"

#include "activity/app/RGLocalizedString.h"
#include "activity/app/WUButtonUtilities.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

namespace ringdial {

using namespace platform::ui;

namespace {

constexpr double kCornerRadius = 6;
constexpr double kTitleInset = 4;
constexpr double kGapBelowPrompt = 4;
constexpr int kEnergyUnitStyle = 3;
// Only the height this word yields is used, so it needs no translation.
constexpr const char* kProbeTitle = "size";

// Chooses between two sets of sizes; a variant other than 1 takes the smaller set.
bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
double margin() {
    return largeVariant() ? 4.5 : 4;
}
double normalButtonHeight() {
    return largeVariant() ? 51.5 : 45;
}
double biggerButtonHeight() {
    return largeVariant() ? 61.8 : 54;
}

// The index must be below 3. That holds because the constructor makes three buttons and
// setActivityLevels walks only those.
std::string levelTitle(size_t index) {
    static const char* const titles[] = {"Lightly", "Moderately", "Highly"};
    return RGLocalizedString(titles[index], titles[index]);
}

} // namespace

QGVActivityLevelView::QGVActivityLevelView(Rect frame) : WUScrollView(frame) {
    setBackgroundColor(WUColor::black());
    zuic_setCrownInputScrollDirection(kCrownInputScrollDirectionVertical);
    showsVerticalScrollIndicator = false;

    prompt_ = std::make_shared<WULabel>();
    prompt_->font = vu_bodyShortFont();
    prompt_->textColor = VGUIMetricColors::systemGrayTextColor();
    prompt_->numberOfLines = 0;
    prompt_->lineBreakMode = WULineBreakMode::WordWrap;
    prompt_->setText(
        RGLocalizedString("Typically, how active are you?", "Typically, how active are you?"));
    addSubview(prompt_);

    // The index is copied into each handler, so a button still reports its own position after the
    // loop has ended.
    for (size_t i = 0; i < 3; ++i) {
        auto button = activityLevelButton();
        button->addTarget(
            this, [this, i](WUControl&, unsigned) { levelTapped(i); }, WUControlEventTouchUpInside);
        buttons_.push_back(button);
        addSubview(button);
    }
}

std::shared_ptr<WUButton> QGVActivityLevelView::activityLevelButton() const {
    auto button = WUButtonUtilities::buttonWithTitle("");
    button->setClipsToBounds(true);
    button->layer().cornerRadius = kCornerRadius;
    button->titleLabel().numberOfLines = 0;
    // Text starts at the leading side, which is the right one in a right-to-left layout.
    button->contentHorizontalAlignment = _shouldReverseLayoutDirection()
                                             ? WUControlContentHorizontalAlignment::Right
                                             : WUControlContentHorizontalAlignment::Left;
    button->contentEdgeInsets = WUEdgeInsets{0, kTitleInset, 0, kTitleInset};
    return button;
}

// The level's name in bold over its energy in the wearer's unit.
void QGVActivityLevelView::configureButton(WUButton& button, const std::string& title,
                                           const std::optional<VTQuantity>& energy) {
    JXParagraphStyle paragraph;
    paragraph.alignment = WUTextAlignment::Natural;
    JXTextAttributes name;
    name.font = WUFont::boldSystemFontOfSize(largeVariant() ? 16 : 15);
    name.foregroundColor = WUColor::white();
    name.paragraphStyle = paragraph;
    // Copied once colour and paragraph style are set, so the energy line differs from the name in
    // its font only.
    JXTextAttributes amount = name;
    amount.font = WUFont::systemFontOfSize(largeVariant() ? 14 : 13);
    // Stays empty without a formatting manager; the line break is still appended below.
    std::string energyText;
    if (auto formatting = VGUISharedApplication().formattingManager())
        energyText = formatting->localizedStringWithActiveEnergy(energy, kEnergyUnitStyle);
    JXAttributedString text(title, name);
    text.appendAttributedString(JXAttributedString("\n" + energyText, amount));
    button.setAttributedTitle(text, WUControlStateNormal);
    button.layoutIfNeeded();
}

// Each button gets its name even when fewer levels come: with two levels, the third is formatted
// with no energy and its taps are ignored. Levels past the third are stored but not shown.
void QGVActivityLevelView::setActivityLevels(std::vector<VTQuantity> levels) {
    levels_ = std::move(levels);
    for (size_t i = 0; i < buttons_.size(); ++i)
        configureButton(*buttons_[i], levelTitle(i),
                        i < levels_.size() ? std::optional<VTQuantity>(levels_[i]) : std::nullopt);
}

// A title that takes more or less height than the probe's, in a normal button, wants the
// bigger buttons: its text wrapped or its font differs.
QGVActivityLevelView::ButtonHeight QGVActivityLevelView::decideButtonHeight() {
    // Made by the same helpers as the real buttons, so insets and base fonts agree and only the
    // text can cause a difference.
    auto probe = activityLevelButton();
    configureButton(*probe, kProbeTitle, std::nullopt);
    const WUEdgeInsets insets = buttons_[0]->contentEdgeInsets;
    // This is the room a normal button's title will have in layoutSubviews. In a view 136 wide it
    // is 136 - 2 - 4 - 4 = 126.
    const Size space{bounds().size.width - 2 - insets.left - insets.right,
                     normalButtonHeight() - insets.top - insets.bottom};
    const double probeHeight = probe->titleLabel().sizeThatFits(space).height;
    for (const auto& button : buttons_) {
        button->layoutIfNeeded();
        // One differing title is enough, since all three buttons share a height.
        if (button->titleLabel().sizeThatFits(space).height != probeHeight)
            return ButtonHeight::Bigger;
    }
    return ButtonHeight::Normal;
}

void QGVActivityLevelView::layoutSubviews() {
    WUScrollView::layoutSubviews();
    const double W = bounds().size.width, m = margin();
    const double promptHeight = prompt_->sizeThatFits(Size{W - 2 * m, bounds().size.height}).height;
    prompt_->setFrame(Rect{{m, 0}, {W - 2 * m, promptHeight}});
    // Has to come before the height is read below, and after the view has its width, which the
    // measuring uses.
    if (needBiggerButtons_ == ButtonHeight::Undecided)
        needBiggerButtons_ = decideButtonHeight();
    const double h =
        needBiggerButtons_ == ButtonHeight::Bigger ? biggerButtonHeight() : normalButtonHeight();
    // With the smaller sizes, normal buttons and a prompt 30 high, the buttons start at 34, 83 and
    // 132, and the content ends at 181.
    double y = prompt_->frame().maxY() + kGapBelowPrompt;
    for (const auto& button : buttons_) {
        button->setFrame(Rect{{1, y}, {W - 2, h}});
        y += h + m;
    }
    contentSize = Size{W, buttons_.back()->frame().maxY() + m};
}

void QGVActivityLevelView::levelTapped(size_t index) {
    auto d = activityLevelDelegate.lock();
    if (d && index < levels_.size())
        d->activityLevelButtonTappedWithWeeklyGoal(levels_[index]);
}

} // namespace ringdial

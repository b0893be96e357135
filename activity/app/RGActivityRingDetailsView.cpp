/*
 * Shows one activity ring with an arrow in its middle, a header with title and percentage, and a
 * total line with value, goal and unit. Setting a ring type chooses format, colours and title and
 * builds the subviews; after that each new reading moves the ring and rewrites both labels.
 * Readings that arrive before a type is set are only stored. Layout then places the parts from the
 * sizes the labels were fitted to, mirrored for right-to-left.
 */
#include "activity/app/RGActivityRingDetailsView.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/health/VGUIFormattingManager.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/ui/VGUITextFitting.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICResources.h"
#include "platform/ui/fitness/VGUIFitnessFonts.h"

#include <algorithm>
#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

const WUColor kTileGray = WUColor::rgb(29, 29, 29);
const WUColor kSystemYellow = WUColor::rgb(255, 204, 0);
constexpr double kRingSize = 30;
constexpr double kRingDiameter = 25.5;
constexpr double kRingThickness = 3;
constexpr double kRingInterspacing = 2;
constexpr double kArrowSize = 12.5;
constexpr const char* kHeaderTextStyle = "caption2";

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}
double ringInset() {
    return largeVariant() ? 3.5 : 2.5;
}
double labelGap() {
    return largeVariant() ? 4.5 : 3.5;
}
double maximumLabelWidth() {
    return largeVariant() ? 110 : 94;
}
double headerBottom() {
    return largeVariant() ? 27 : 23;
}
double totalBelowHeader() {
    return largeVariant() ? 17.5 : 16.5;
}
// Read once: the ring's pixel floor does not follow later screen changes.
double mainScreenScale() {
    static const double scale = WUScreen::scale();
    return scale;
}

WUFont headerFont() {
    return WUFont::preferredFontForTextStyle(kHeaderTextStyle);
}

std::string localized(const std::string& key, const std::string& english) {
    return RGLocalizedString(key, english);
}
std::string moveTitle() {
    return localized("MOVE_TITLE", "Move");
}
std::string exerciseTitle() {
    return localized("EXERCISE_TITLE", "Exercise");
}
std::string energyFormat() {
    // The formatting manager turns the base key into the key for the wearer's energy unit; with no
    // manager the kilocalorie key is used. The English text is "%@ kJ" for the kilojoule key and
    // "%@ cal" for every other key.
    const auto manager = VGUISharedApplication().formattingManager();
    const std::string key = manager ? manager->localizationKeyForEnergyBaseKey("%@") : "%@_KCAL";
    return localized(key, key == "%@_KJ" ? "%@ kJ" : "%@ cal");
}

// The format with `number` in its placeholder; a format without one is shown as it is.
std::string filled(const std::string& format, const std::string& number) {
    const size_t at = format.find("%@");
    if (at == std::string::npos)
        return format;
    // Skips the two characters of the placeholder: "%@ min" with "12/30" becomes "12/30 min". Only
    // the first placeholder is filled.
    return format.substr(0, at) + number + format.substr(at + 2);
}

} // namespace

RGActivityRingDetailsView::RGActivityRingDetailsView(Rect frame) : VGUITileView(frame) {
    setBackgroundColorForState(kSystemYellow, 0);
    setBackgroundColorForState(kTileGray, 1);
    setBackgroundColorForState(kTileGray, 2);
}

void RGActivityRingDetailsView::setupForRingType(int ringType) {
    // The same type again keeps the subviews and the drawn reading, so a reused tile is not
    // rebuilt each time it is handed out.
    if (setupComplete_ && ringType == ringType_) {
        // The wearer may have changed the energy unit since.
        if (ringType_ == 0)
            formatString_ = energyFormat();
        return;
    }
    const bool rebuild = setupComplete_;
    ringType_ = ringType;
    rebuildForRingType();
    // The new labels show only the title and "0": the next reading draws whatever it is.
    if (rebuild)
        value_ = goal_ = percentage_ = kNotDrawn;
    setupComplete_ = true;
}

void RGActivityRingDetailsView::rebuildForRingType() {
    // The loop walks a copy, because removing a view changes the tile's own list. The darkening
    // view belongs to the base tile and has to survive the rebuild; everything else is made anew
    // below.
    const std::vector<std::shared_ptr<WUView>> old = subviews();
    const WUView* darkening = &darkeningView();
    for (const auto& view : old) {
        if (view.get() != darkening)
            view->removeFromSuperview();
    }
    std::string arrow;
    switch (ringType_) {
    case 0:
        formatString_ = energyFormat();
        arrow = "arrow_move_sm";
        colors_ = &VGUIMetricColors::energyColors();
        title_ = moveTitle();
        break;
    case 1:
        formatString_ = localized("%@_MIN", "%@ min");
        arrow = "arrow_exercise_sm";
        colors_ = &VGUIMetricColors::briskColors();
        title_ = exerciseTitle();
        break;
    case 2:
        formatString_ = localized("%@_HR", "%@ hr");
        arrow = "arrow_stand_sm";
        colors_ = &VGUIMetricColors::sedentaryColors();
        title_ = standTitle();
        break;
    // An unknown type still gets a full set of views: no arrow image, an empty title, an empty
    // total line because the format has no placeholder, and white in place of the missing colours.
    default:
        formatString_.clear();
        colors_ = nullptr;
        title_.clear();
        break;
    }
    // The tint shows because _imageView turns the image into a template, which is drawn in the
    // view's tint colour instead of its own.
    arrowImageView_ = _imageView(arrow);
    if (colors_)
        arrowImageView_->tintColor = colors_->nonGradientTextColor;
    ringView_ = VTRingsView::ringsViewConfiguredForOneRingOnWatchOfType(ringType_, false);
    ringView_->setBackgroundColor(WUColor::clear());
    ringView_->opaque = false;
    addSubview(ringView_);
    // Added after the ring so that the arrow lies on top of it.
    addSubview(arrowImageView_);
    // The labels have to exist before the string attributes are worked out, since the fitting
    // starts from the header label's font. Both steps also need title_ and the format chosen
    // above.
    _setupLabels();
    _setupStringAttributes();
    setNeedsLayout();
}

std::string RGActivityRingDetailsView::standTitle() const {
    return wheelchairUser_ ? localized("STAND_TITLE_WHEELCHAIR", "Roll")
                           : localized("STAND_TITLE", "Stand");
}

std::shared_ptr<WUImageView> RGActivityRingDetailsView::_imageView(const std::string& name) const {
    // An empty name, as an unknown ring type has, skips the lookup and leaves the image view
    // without an image.
    auto image = name.empty() ? nullptr : ZUICResources::imageNamed(name, true);
    if (image)
        image = image->imageWithRenderingMode(WUImageRenderingMode::AlwaysTemplate);
    return std::make_shared<WUImageView>(image);
}

void RGActivityRingDetailsView::_setupLabels() {
    percentLabel_ = std::make_shared<WULabel>();
    percentLabel_->font = headerFont();
    percentLabel_->textColor = WUColor::white();
    percentLabel_->setText(title_);
    // Layout takes each label's size from its frame, so a label has to be fitted whenever its text
    // is set, here and after each update.
    percentLabel_->sizeToFit();
    totalLabel_ = std::make_shared<WULabel>();
    totalLabel_->font = totalFont();
    totalLabel_->textColor = WUColor::white();
    totalLabel_->allowsDefaultTighteningForTruncation = true;
    totalLabel_->setText("0");
    totalLabel_->sizeToFit();
    for (const auto& label : {percentLabel_, totalLabel_}) {
        // An opaque label must fill its whole frame, so both paint the tile's own gray behind the
        // text.
        label->setBackgroundColor(kTileGray);
        label->opaque = true;
    }
    addSubview(totalLabel_);
    addSubview(percentLabel_);
}

void RGActivityRingDetailsView::_setupStringAttributes() {
    // The fitting takes all three titles at a full 100 percent, not just this tile's title. Move,
    // exercise and stand tiles thus get the same header attributes and their headers match in
    // size, at most two points below the text style's size.
    const std::string full = VGUIFormattingManager::percentStringWithNumber(1);
    const std::vector<std::string> headers = {moveTitle() + full, exerciseTitle() + full,
                                              localized("STAND_TITLE", "Stand") + full};
    const double minimum = WUFont::pointSizeForTextStyle(kHeaderTextStyle) - 2;
    headerStringAttributes_ =
        VGUIComputeAttributesToFitStringsOnSingleLineWithMaximumWidthAndMinimumFontSize(
            headers, percentLabel_->font, minimum, maximumLabelWidth());
}

WUFont RGActivityRingDetailsView::totalFont() {
    return vu_dromelFontOfSize(largeVariant() ? 18 : 17);
}

void RGActivityRingDetailsView::setWheelchairUser(bool wheelchairUser) {
    // Stored for every ring type, so that a later set-up as the stand ring picks the right title.
    // Only a stand tile that already has its labels is redrawn here.
    wheelchairUser_ = wheelchairUser;
    if (ringType_ != 2 || !percentLabel_)
        return;
    title_ = standTitle();
    // Before the first reading percentage_ holds the kNotDrawn marker, which is shown as 0.
    _updateTitleLabelWithTitle(title_, percentage_ == kNotDrawn ? 0 : percentage_);
}

void RGActivityRingDetailsView::setValue(double value, double goal, double percentage,
                                         bool animated) {
    // An exact comparison: only a repeat of all three numbers is skipped. The kNotDrawn marker
    // left by a rebuild differs from a real reading, so the first one after it gets through, even
    // 0 of 0. A skipped call leaves animated_ as it was.
    if (value == value_ && goal == goal_ && percentage == percentage_)
        return;
    value_ = value;
    goal_ = goal;
    percentage_ = percentage;
    animated_ = animated;
    if (!setupComplete_)
        return; // nothing to draw into until a ring type is set
    // The view is configured for one ring, so the first group and ring index 0 are the one to
    // move.
    if (!ringView_->ringGroups().empty())
        ringView_->ringGroups().front()->setPercentage(percentage, 0, animated);
    _updateTitleLabelWithTitle(title_, percentage);
    // Both numbers are rounded down, so that a goal not yet reached does not look reached: 499.9
    // of 500 reads "499/500".
    const std::string number = VGUIFormattingManager::stringWithNumber(std::floor(value), 1) + "/" +
                               VGUIFormattingManager::stringWithNumber(std::floor(goal), 1);
    const WUColor color = colors_ ? colors_->nonGradientTextColor : WUColor::white();
    totalLabel_->setAttributedText(_attributedStringWithFormat(formatString_, number, color));
    totalLabel_->sizeToFit();
}

void RGActivityRingDetailsView::_updateTitleLabelWithTitle(const std::string& title,
                                                           double percentage) {
    const WUColor color = colors_ ? colors_->nonGradientTextColor : WUColor::white();
    percentLabel_->setAttributedText(_attributedStringForHeader(title, percentage, color));
    percentLabel_->sizeToFit();
}

JXAttributedString
RGActivityRingDetailsView::_attributedStringForHeader(const std::string& title, double percentage,
                                                      const WUColor& color) const {
    JXTextAttributes white;
    white.foregroundColor = WUColor::white();
    JXAttributedString header(title, white);
    header.appendAttributedString(JXAttributedString(" "));
    JXTextAttributes ring;
    ring.foregroundColor = color;
    header.appendAttributedString(
        JXAttributedString(VGUIFormattingManager::percentStringWithNumber(percentage), ring));
    if (headerStringAttributes_) {
        // Works on a copy, since the stored attributes serve later headers too. They are laid over
        // the whole header, so a colour among them would replace both the white of the title and
        // the ring's colour on the percentage.
        JXTextAttributes fitted = *headerStringAttributes_;
        fitted.foregroundColor.reset(); // the colours stay
        header.addAttributes(fitted, {0, header.length()});
    }
    return header;
}

JXAttributedString RGActivityRingDetailsView::_attributedStringWithFormat(const std::string& format,
                                                                          const std::string& number,
                                                                          const WUColor& color) {
    const std::string full = filled(format, number);
    const WUFont display = totalFont();
    JXTextAttributes whole;
    whole.font = display;
    whole.foregroundColor = color;
    JXAttributedString total(full, whole);
    // The unit words are the text around the number; split by it they have no one range
    // and stay in the plain display font.
    std::string units = full;
    // With "%@ min" and "12/30" the full text is "12/30 min". The number is found at 0 with length
    // 5; cutting it out leaves " min", which is found again at 5, so small capitals go on {5, 4}
    // and the short slash on {0, 5}. A format with words on both sides leaves joined text that is
    // not found in the full string.
    const size_t numberAt = full.find(number);
    if (numberAt != std::string::npos)
        units.erase(numberAt, number.size());
    const size_t unitsAt = units.empty() ? std::string::npos : full.find(units);
    if (unitsAt != std::string::npos) {
        JXTextAttributes smallCaps;
        smallCaps.font = display.fontByAddingFeatures({kLowerCaseSmallCaps});
        total.addAttributes(smallCaps, {unitsAt, units.size()});
    }
    if (numberAt != std::string::npos) {
        // Covers only the number, because setting a font replaces the one already on that range
        // and would undo the small capitals of the unit.
        JXTextAttributes shortSlash;
        shortSlash.font = vu_shortSlashFont(display);
        total.addAttributes(shortSlash, {numberAt, number.size()});
    }
    return total;
}

void RGActivityRingDetailsView::layoutSubviews() {
    VGUITileView::layoutSubviews();
    // Layout can run before a ring type is set. The arrow and both labels are made together with
    // the ring, so this one test covers them all.
    if (!ringView_)
        return;
    const Rect b = bounds();
    const bool rtl = _shouldReverseLayoutDirection();
    // Right-to-left puts the ring at the right edge: in a large tile 156 wide its x is 156 - 3.5 -
    // 30 = 122.5, against 3.5 otherwise.
    const double ringX = rtl ? b.size.width - ringInset() - kRingSize : ringInset();
    const double ringY = b.size.height / 2 - kRingSize / 2;
    ringView_->setFrame({{ringX, ringY}, {kRingSize, kRingSize}});
    if (!ringView_->ringGroups().empty()) {
        auto& group = *ringView_->ringGroups().front();
        const double s = mainScreenScale();
        // Cuts the diameter down to whole pixels: at scale 2 it stays 51 / 2 = 25.5, at scale 3 it
        // becomes 76 / 3 = 25.33.
        group.setDiameter(std::floor(kRingDiameter * s) / s);
        group.setInterspacing(kRingInterspacing);
        group.setThickness(kRingThickness);
        group.setCenter({0, 0});
    }
    // Centres the arrow in the ring: 15 - 6.25 = 8.75 from the ring's corner on both axes, with
    // the sum rounded to the pixel grid so that the small image stays sharp.
    const double half = kRingSize / 2 - kArrowSize / 2;
    arrowImageView_->setFrame({{WURoundToViewScale(ringX + half, WUScreen::scale()),
                                WURoundToViewScale(ringY + half, WUScreen::scale())},
                               {kArrowSize, kArrowSize}});
    // Places a label by its bottom edge, so its height may vary without moving that edge. The
    // width is capped at 110 or 94. Left to right in the large variant x is 3.5 + 30 + 4.5 = 38;
    // right to left the label ends one gap before the ring and grows leftwards.
    const auto place = [&](WULabel& label, double bottom) {
        const Size fitted = label.frame().size;
        const double width = std::min(fitted.width, maximumLabelWidth());
        const double x = rtl ? ringX - labelGap() - width : ringX + kRingSize + labelGap();
        label.setFrame({{x, bottom - fitted.height}, {width, fitted.height}});
    };
    place(*percentLabel_, headerBottom());
    // The total line's bottom is 27 + 17.5 = 44.5 in the large variant and 23 + 16.5 = 39.5
    // otherwise.
    place(*totalLabel_, headerBottom() + totalBelowHeader());
}

} // namespace ringdial

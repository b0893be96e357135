/*
 * Builds and updates one row of the city list. The setters compare their input with what the row
 * already holds, and only a real change resizes a label and asks for a redraw or a layout. The
 * city and day labels are not in the view tree: the cell owns them and the content view paints
 * them, so a change to either must mark the content view for display. The time label is a true
 * subview, placed by layoutSubviews. All vertical positions are baselines added up from the top of
 * the platter.
 */
#include "worldclock/WorldClockListCell.h"

#include "platform/hourkit/TMKTextAttributes.h"
#include "platform/ui/WUScreen.h"
#include "worldclock/MRDLocalizedString.h"
#include "worldclock/WUColorWorldClockAdditions.h"

namespace meridians {

using namespace platform::ui;
using platform::hourkit::TMKTimeDesignatorAttribute;
using platform::hourkit::TMKWorldClockCapsAttribute;

namespace {

constexpr WorldClockListCellConstants kCompact{5.0f,  0.5f,  2.0f,  16.5f, 15.0f, 24.0f,
                                               26.0f, 16.0f, 15.0f, 8.5f,  2.0f};
constexpr WorldClockListCellConstants kLarge{6.0f,  0.5f,  2.0f,  18.0f, 16.0f, 27.0f,
                                             28.0f, 18.0f, 16.0f, 9.5f,  2.0f};
constexpr const char* kDayPlaceholder = "<D>";

WUFont cityFont() {
    return WUFont::systemFontOfSize(WorldClockListCell::constants().cityFontSize,
                                    WUFontWeight::Medium);
}

} // namespace

// The choice is made on the first call and holds for the life of the process, so fonts, height and
// layout agree across all rows.
const WorldClockListCellConstants& WorldClockListCell::constants() {
    static const WorldClockListCellConstants& chosen =
        WUScreen::zuic_deviceVariant() == 0 ? kCompact : kLarge;
    return chosen;
}

// Adds the stacked baselines and the padding on both sides; the compact set gives 4 + 16.5 + 24 +
// 16 + 8.5 = 69. A distance added to the layout has to be added here too, as the list takes its
// row height from this.
double WorldClockListCell::height() {
    const auto& k = constants();
    return 2 * double(k.platterPadding) + double(k.cityBaseline) + double(k.timeBaseline) +
           double(k.dayBaseline) + double(k.bottomSpace);
}

WorldClockListCell::WorldClockListCell()
    : ZUICTableViewCell(WUTableViewCellStyle::Subtitle, reuseIdentifier()) {
    opaque = true;
    setBackgroundView(nullptr);
    // Clears out whatever subviews the base class made, before the cell adds its own. Removing
    // from the back works only because each removal shortens the list.
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    const auto& k = constants();
    content = std::make_shared<WorldClockListCellRenderedContent>(k);
    content->setFrame(bounds());
    content->opaque = false;
    addSubview(content);

    cityLabel = std::make_shared<WULabel>();
    cityLabel->font = cityFont();
    cityLabel->textColor = WUColorWorldClockAdditions::worldClockPrimaryColor();
    cityLabel->lineBreakMode = WULineBreakMode::TruncateTail;
    cityLabel->adjustsFontSizeToFitWidth = true;
    // The content view keeps just a weak pointer; the cell's member keeps the label alive.
    content->cityLabel = cityLabel;

    timeLabel = std::make_shared<WULabel>();
    timeLabel->font = WUFont::systemFontOfSize(k.timeFontSize, WUFontWeight::Regular);
    timeLabel->lineBreakMode = WULineBreakMode::TruncateTail;
    timeLabel->textColor = WUColorWorldClockAdditions::worldClockPrimaryColor();
    addSubview(timeLabel);

    dayDifferenceLabel = std::make_shared<WULabel>();
    dayDifferenceLabel->font = WUFont::systemFontOfSize(k.dayFontSize, WUFontWeight::Medium);
    dayDifferenceLabel->lineBreakMode = WULineBreakMode::TruncateTail;
    dayDifferenceLabel->adjustsFontSizeToFitWidth = true;
    dayDifferenceLabel->textColor = WUColorWorldClockAdditions::worldClockSecondaryTextColor();
    content->dayDifferenceLabel = dayDifferenceLabel;
}

// The texts stay in place, so the setters can skip the work when the next city shows the same
// ones.
void WorldClockListCell::prepareForReuse() {
    ZUICTableViewCell::prepareForReuse();
    setBackgroundView(nullptr);
}

JXAttributedString WorldClockListCell::smallCaps(const JXAttributedString& text,
                                                 const WUFont& font) {
    JXAttributedString out = text;
    JXTextAttributes caps;
    caps.font = platform::hourkit::TMKFontWithLocalizedSmallCaps(font);
    // Walks the runs of the input while changing the copy, so new attributes can't disturb the
    // loop. Only the font is added, over the range of each marked run.
    for (const auto& run : text.runs())
        if (run.attributes.markers.count(TMKWorldClockCapsAttribute) ||
            run.attributes.markers.count(TMKTimeDesignatorAttribute))
            out.addAttributes(caps, run.range);
    return out;
}

void WorldClockListCell::setCity(const std::string& city) {
    if (city == cityLabel->text)
        return;
    cityLabel->setText(city);
    // The height found here is the one the content view uses when it draws the label.
    cityLabel->sizeToFit();
    content->setNeedsDisplay();
}

void WorldClockListCell::setTime(const JXAttributedString& time) {
    // Compares with the text as it was passed in, because the label holds the small-caps form. The
    // optional lets the first call through even for an empty time.
    if (timeText_ && *timeText_ == time)
        return;
    timeText_ = time;
    timeLabel->setAttributedText(smallCaps(time, timeLabel->font));
    timeLabel->sizeToFit();
    // The new size can move the label, above all in a right-to-left layout, where x depends on the
    // width.
    setNeedsLayout();
}

// Joins the day and the difference through a localized format, so a translation can put them in
// either order. With the default format, "Today" and "+3HRS" give "Today, +3HRS". An empty
// difference leaves the day alone, with no separator.
void WorldClockListCell::setDay(const std::string& day, const JXAttributedString& difference) {
    const bool dayChanged = day != dayText_;
    const bool differenceChanged = !(difference == differenceText_);
    if (!dayChanged && !differenceChanged)
        return;
    dayText_ = day;
    differenceText_ = difference;
    if (differenceText_.length() > 0) {
        std::string line = MRDLocalizedString("DAY_OFFSET_FORMAT", "%1$@, %2$@");
        auto put = [&line](const char* marker, const std::string& value) {
            if (auto at = line.find(marker); at != std::string::npos)
                line.replace(at, std::char_traits<char>::length(marker), value);
        };
        put("%1$@", dayText_);
        // The difference carries attributes that a plain string would lose, so a placeholder marks
        // its position. "Today, <D>" is then split at index 7, and the styled text goes between
        // the two halves.
        put("%2$@", kDayPlaceholder);
        JXAttributedString text(line);
        if (auto at = line.find(kDayPlaceholder); at != std::string::npos) {
            JXAttributedString before(line.substr(0, at));
            before.appendAttributedString(smallCaps(differenceText_, dayDifferenceLabel->font));
            before.appendAttributedString(JXAttributedString(
                line.substr(at + std::char_traits<char>::length(kDayPlaceholder))));
            text = before;
        }
        dayDifferenceLabel->setAttributedText(text);
    } else {
        dayDifferenceLabel->setText(dayText_);
    }
    dayDifferenceLabel->sizeToFit();
    content->setNeedsDisplay();
}

// Hides the parts that go out of date and leaves the city name. The flag makes repeated calls
// harmless.
void WorldClockListCell::prepareForSnapshot() {
    if (preparedForSnapshot_)
        return;
    timeLabel->setHidden(true);
    dayDifferenceLabel->setHidden(true);
    preparedForSnapshot_ = true;
    // The day label is painted by the content view, which checks isHidden while drawing, so hiding
    // it shows only after a redraw.
    content->setNeedsDisplay();
}

void WorldClockListCell::undoSnapshotPreparation() {
    if (!preparedForSnapshot_)
        return;
    timeLabel->setHidden(false);
    dayDifferenceLabel->setHidden(false);
    preparedForSnapshot_ = false;
    content->setNeedsDisplay();
}

void WorldClockListCell::layoutSubviews() {
    const Rect b = bounds();
    content->setFrameRedrawing(b);
    const auto& k = constants();
    const Size size = timeLabel->bounds().size;
    // In a right-to-left layout the label ends at the inset from the right edge: a row 150 wide, a
    // label 60 wide and an inset of 5 give x = 85.
    const double x =
        _shouldReverseLayoutDirection() ? b.maxX() - size.width - k.textInset : double(k.textInset);
    // Puts the baseline of the text, not its frame, at the wanted height: 2 + 16.5 + 24 = 42.5
    // from the top in the compact set.
    const double y =
        double(k.platterPadding) + k.cityBaseline + k.timeBaseline - timeLabel->_lastLineBaseline();
    timeLabel->setFrame(makeRect(x, y, size.width, size.height));
}

} // namespace meridians

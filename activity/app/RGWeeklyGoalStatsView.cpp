/*
 * Builds and lays out a panel of weekly totals and keeps it in step with the wearer's unit
 * settings. The constructor makes the rows, adds those that apply with one separator each, and
 * fills in their text; initWithTotals then registers for unit changes. When such a change arrives,
 * the energy and distance texts are made again from the stored calories and metres. shownRows()
 * decides which rows appear and in what order, and construction, measuring and layout all rely on
 * it.
 */
#include "activity/app/RGWeeklyGoalStatsView.h"

#include "activity/app/RGLocalizedFormat.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/JXDateComponentsFormatter.h"
#include "platform/foundation/JXLocale.h"
#include "platform/health/VGUIUnitManager.h"
#include "platform/health/WMPedometer.h"
#include "platform/notify/Notify.h"
#include "platform/ui/WUScreen.h"

#include <cmath>

namespace ringdial {

using namespace platform::ui;

namespace {

bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

double pixelRound(double v) {
    return std::round(v * WUScreen::scale()) / WUScreen::scale();
}

const WUColor kPlatterGrey{38 / 255.0, 38 / 255.0, 38 / 255.0, 1};

} // namespace

std::shared_ptr<RGWeeklyGoalStatsView>
RGWeeklyGoalStatsView::initWithTotals(const RGWeeklyTotals& totals,
                                      std::shared_ptr<VGUIFormattingManager> formattingManager) {
    // Registration is a second step because weak_from_this() gives an empty pointer until
    // make_shared has returned. A view built directly through the constructor does not follow unit
    // changes.
    auto view = std::make_shared<RGWeeklyGoalStatsView>(totals, std::move(formattingManager));
    view->observeUnits();
    return view;
}

RGWeeklyGoalStatsView::RGWeeklyGoalStatsView(
    const RGWeeklyTotals& totals, std::shared_ptr<VGUIFormattingManager> formattingManager)
    : formatting_(std::move(formattingManager)),
      platter_(
          std::make_shared<DRUISAlertPlatterView>(Rect{}, DRUISRectCornerAllCorners, kPlatterGrey)),
      totalEnergyBurnInCalories_(totals.energyInCalories),
      averageEnergyBurnInCalories_(totals.days >= 1 ? totals.energyInCalories / totals.days : 0),
      totalDistanceInMeters_(totals.distanceInMeters), isWheelchairUser_(totals.isWheelchairUser),
      floorCounting_(WMPedometer::isFloorCountingAvailable()) {
    // All six rows are created below, even those that will not be shown, so the item accessors
    // have an object to return in every case.
    addSubview(platter_);
    totalsLabel_ = std::make_shared<ZUICHyphenatedLabel>();
    totalsLabel_->textColor = WUColor::white();
    totalsLabel_->font = WUFont::systemFontOfSize(15);
    totalsLabel_->setText(RGLocalizedString("Totals", "Totals"));
    const std::string energyKey = formatting_->localizationKeyForEnergyBaseKey("ENERGY_UNIT");
    const std::string averageKey = formatting_->localizationKeyForEnergyBaseKey("AVG_ENERGY_UNIT");
    energy_ = std::make_shared<RGWeeklyGoalStatsItemView>(RGLocalizedString(energyKey, energyKey));
    average_ =
        std::make_shared<RGWeeklyGoalStatsItemView>(RGLocalizedString(averageKey, averageKey));
    // One row serves both kinds of user: pushes for a wheelchair user, steps otherwise. The value
    // is chosen by the same flag further down, so title and number stay matched.
    const char* stepsKey = isWheelchairUser_ ? "PUSH_COUNT" : "STEPS";
    steps_ = std::make_shared<RGWeeklyGoalStatsItemView>(RGLocalizedString(stepsKey, stepsKey));
    distance_ =
        std::make_shared<RGWeeklyGoalStatsItemView>(RGLocalizedString("DISTANCE", "DISTANCE"));
    flights_ = std::make_shared<RGWeeklyGoalStatsItemView>(
        RGLocalizedFormat::fromTable("FLIGHTS", "Localizable-flights", "FLIGHTS"));
    activeTime_ = std::make_shared<RGWeeklyGoalStatsItemView>(
        RGLocalizedString("ACTIVE TIME", "ACTIVE TIME"));

    separatorHost_ = std::make_shared<WUView>();
    // The host covers the whole platter but only carries lines, so it must not take touches.
    separatorHost_->userInteractionEnabled = false;
    platter_->addSubview(separatorHost_);
    platter_->addSubview(totalsLabel_);
    // Needs the row pointers set above. Each shown row gets one line, pushed in row order, which
    // layoutSubviews relies on when it pairs them.
    for (RGWeeklyGoalStatsItemView* row : shownRows()) {
        // shownRows() hands out raw pointers; shared_from_this() recovers the shared ownership
        // that addSubview takes, and works because each row came from make_shared.
        platter_->addSubview(row->shared_from_this());
        auto line = std::make_shared<LQLayer>();
        line->backgroundColor = WUColor::white().withAlpha(0.2);
        separatorHost_->layer().addSublayer(line);
        separators_.push_back(line);
    }

    fillEnergy();
    activeTime_->setStringValue(activeTimeString(totals.briskMinutes));
    // A wheelchair user has no distance or flights row on the panel, so those two are left without
    // text. Flights are filled in for others even when the device cannot count floors and the row
    // is hidden.
    if (isWheelchairUser_) {
        steps_->setStringValue(VGUIFormattingManager::stringWithNumber(totals.pushCount, 1));
    } else {
        steps_->setStringValue(VGUIFormattingManager::stringWithNumber(totals.steps, 1));
        fillDistance();
        flights_->setStringValue(VGUIFormattingManager::stringWithNumber(totals.flights, 1));
    }
}

RGWeeklyGoalStatsView::~RGWeeklyGoalStatsView() {
    // A token below zero means that no registration was stored, so there is nothing to cancel.
    if (unitToken_ >= 0)
        notify_cancel(unitToken_);
}

void RGWeeklyGoalStatsView::observeUnits() {
    // The callback holds only a weak pointer: a strong one would keep the view alive through its
    // own registration, and the destructor that cancels it would not run.
    std::weak_ptr<WUView> weak = weak_from_this();
    notify_register_dispatch(
        kVGUIFitnessUnitPreferencesDidChangeNotification, &unitToken_,
        platform::dispatch::MainQueue::shared(), [weak](int) {
            if (auto view = weak.lock())
                static_cast<RGWeeklyGoalStatsView&>(*view)._unitPreferencesDidChange();
        });
}

bool RGWeeklyGoalStatsView::showsFlights() const {
    // floorCounting_ was read once at construction, so the answer cannot change while the panel
    // lives.
    return !isWheelchairUser_ && floorCounting_;
}

// Gives 4 rows for a wheelchair user, 5 for others without floor counting, and 6 with it. The
// result depends only on values fixed at construction, which keeps it equal in length to
// separators_. The pointers are borrowed from the view.
std::vector<RGWeeklyGoalStatsItemView*> RGWeeklyGoalStatsView::shownRows() const {
    std::vector<RGWeeklyGoalStatsItemView*> rows{energy_.get(), average_.get(), steps_.get()};
    if (!isWheelchairUser_)
        rows.push_back(distance_.get());
    if (showsFlights())
        rows.push_back(flights_.get());
    rows.push_back(activeTime_.get());
    return rows;
}

// Formats from the stored calories, so repeated unit changes do not pile up rounding errors.
void RGWeeklyGoalStatsView::fillEnergy() {
    energy_->setStringValue(
        formatting_->localizedStringWithEnergyInCalories(totalEnergyBurnInCalories_, 1, 0));
    average_->setStringValue(
        formatting_->localizedStringWithEnergyInCalories(averageEnergyBurnInCalories_, 1, 0));
}

void RGWeeklyGoalStatsView::fillDistance() {
    // The formatter picks the unit to suit the distance and reports it here; if it reports none,
    // the unit part stays empty.
    std::optional<VTUnit> used;
    const std::string number = formatting_->localizedNaturalScaleStringWithDistanceInMeters(
        totalDistanceInMeters_, 1, 0, &used);
    const std::string unit =
        used ? VGUIFormattingManager::localizedShortUnitStringForDistanceUnit(*used) : "";
    // Number and unit go through a localized pattern so that a translation can change their order
    // or spacing.
    distance_->setStringValue(
        RGLocalizedFormat::fill(RGLocalizedString("DISTANCE_FORMAT", "%@ %@"), {number, unit}));
}

std::string RGWeeklyGoalStatsView::activeTimeString(double minutes) {
    const double hours = std::floor(minutes / 60);
    platform::JXDateComponents components;
    components.hour = int(hours);
    components.minute = int(std::floor(minutes - 60 * hours));
    platform::JXDateComponentsFormatter formatter;
    formatter.allowedUnits = platform::JXCalendarUnitHour | platform::JXCalendarUnitMinute;
    // Keeps a zero hour or minute in the text instead of leaving it out.
    formatter.zeroFormattingBehavior = platform::JXDateComponentsFormatterZeroFormattingBehaviorPad;
    formatter.unitsStyle = platform::JXDateComponentsFormatterUnitsStyle::Short;
    const auto languages = platform::JXLocale::preferredLanguages();
    // Only the first preferred language counts; a tag such as en-GB switches to the shorter
    // abbreviated style.
    if (!languages.empty() && languages.front().find("en") != std::string::npos)
        formatter.unitsStyle = platform::JXDateComponentsFormatterUnitsStyle::Abbreviated;
    return formatter.stringFromDateComponents(components).value_or("");
}

void RGWeeklyGoalStatsView::_unitPreferencesDidChange() {
    // The titles name the unit, so their keys have to be looked up again along with the values.
    // Steps, flights and active time do not depend on these units and are left alone.
    const std::string energyKey = formatting_->localizationKeyForEnergyBaseKey("ENERGY_UNIT");
    const std::string averageKey = formatting_->localizationKeyForEnergyBaseKey("AVG_ENERGY_UNIT");
    energy_->setTitle(RGLocalizedString(energyKey, energyKey));
    average_->setTitle(RGLocalizedString(averageKey, averageKey));
    fillEnergy();
    if (!isWheelchairUser_)
        fillDistance();
}

// The totals line and a row pitch for each row shown.
Size RGWeeklyGoalStatsView::sizeThatFits(Size size) const {
    const double base = largeVariant() ? 257 : 245;
    const double row = largeVariant() ? 43 : 41;
    // The base height is for five rows, and each row more or less shifts it by one row height. On
    // the large variant four rows give 257 - 43 = 214 and six give 257 + 43 = 300.
    return {size.width, base + (double(shownRows().size()) - 5) * row};
}

void RGWeeklyGoalStatsView::layoutSubviews() {
    const Size s = bounds().size;
    platter_->setFrame(makeRect(0, 0, s.width, s.height));
    separatorHost_->setFrame(makeRect(0, 0, s.width, s.height));
    // Takes off a margin of 6 on either side, matching the x of 6 used for the label, lines and
    // rows.
    const double c = pixelRound(s.width - 12);
    const double r = pixelRound(largeVariant() ? 43 : 41);
    const double t = pixelRound(1);

    totalsLabel_->sizeToFit();
    const WUFont& font = totalsLabel_->font;
    const double baseline = pixelRound(font._scaledValueForValue(largeVariant() ? 23 : 22));
    const double fitted = totalsLabel_->bounds().size.height;
    totalsLabel_->setFrame(makeRect(6, baseline - font.ascender(), c, fitted + font.descender()));

    double y = totalsLabel_->frame().maxY() + 8;
    for (const auto& line : separators_) {
        line->setFrame(makeRect(6, y, c, t));
        // The pitch is a row plus its line. With r = 41, t = 1 and the first line at 40, the lines
        // fall at 40, 82, 124 and so on.
        y += pixelRound(r + t);
    }
    // Goes back to the top and starts the first row directly under the first line. In the same
    // example the rows start at 41, 83 and 125, each ending where the next line begins.
    y = separators_.empty() ? y : pixelRound(separators_.front()->frame().origin.y + t);
    for (RGWeeklyGoalStatsItemView* row : shownRows()) {
        row->setFrame(makeRect(6, y, c, r));
        y += pixelRound(r + t);
    }
}

} // namespace ringdial

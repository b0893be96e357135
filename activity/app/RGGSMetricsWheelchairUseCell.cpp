/*
 * Offers no and yes on a two-row wheel. The order of options_ ties a row to its value: preloading
 * searches the list by value, and a turn of the wheel reads it by index.
 */
#include "activity/app/RGGSMetricsWheelchairUseCell.h"

#include "activity/app/RGLocalizedFormat.h"

namespace ringdial {

namespace {

std::string fromTable(const std::string& key) {
    return RGLocalizedFormat::fromTable(key, "Localizable", key);
}

} // namespace

// Fills the list before anything can be preloaded; with an empty list no row would match. No
// becomes row 0 and yes row 1.
void RGGSMetricsWheelchairUseCell::setUpWheel() {
    options_ = {{VTWheelchairUseNo, fromTable("WHEELCHAIR_NO")},
                {VTWheelchairUseYes, fromTable("WHEELCHAIR_YES")}};
    setTitle(fromTable("WHEELCHAIR_USE"));
}

void RGGSMetricsWheelchairUseCell::setPreloadedWheelchairUse(VTWheelchairUse use) {
    // Only the row shown is affected here; the stored wheelchairUse_ is not written by this method
    // itself.
    const VTWheelchairUse target = use == VTWheelchairUseNotSet ? VTWheelchairUseNo : use;
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].wheelchairUse == target) {
            selectIndex(int(i));
            return;
        }
}

int RGGSMetricsWheelchairUseCell::numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) {
    return int(options_.size());
}

std::string
RGGSMetricsWheelchairUseCell::scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&,
                                                             int index) {
    // at() throws for an index outside the list.
    return options_.at(index).localizedString;
}

void RGGSMetricsWheelchairUseCell::scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&,
                                                                      int index) {
    // An index outside the list is ignored and the last value stays.
    if (index >= 0 && index < int(options_.size()))
        wheelchairUse_ = options_[index].wheelchairUse;
}

} // namespace ringdial

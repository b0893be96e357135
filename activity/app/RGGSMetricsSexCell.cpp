/*
 * Feeds the wheel from a small table of sexes and their localized names, where the row number is
 * the table index. The same table turns a stored sex into a row and a chosen row back into a sex,
 * so the order is set in one place.
 */
#include "activity/app/RGGSMetricsSexCell.h"

#include "activity/app/RGLocalizedString.h"

namespace ringdial {

void RGGSMetricsSexCell::setUpWheel() {
    options_ = {{VTBiologicalSexFemale, RGLocalizedString("Female", "Female")},
                {VTBiologicalSexMale, RGLocalizedString("Male", "Male")},
                {VTBiologicalSexOther, RGLocalizedString("Other", "Other")}};
    setTitle(RGLocalizedString("SEX", "SEX"));
}

void RGGSMetricsSexCell::setPreloadedSex(VTBiologicalSex sex) {
    // Selecting the row also stores its sex, so preloading an unset value leaves the cell holding
    // female before the wheel is turned.
    const VTBiologicalSex target = sex == VTBiologicalSexNotSet ? VTBiologicalSexFemale : sex;
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].sex == target) {
            selectIndex(int(i));
            return;
        }
}

int RGGSMetricsSexCell::numberOfRowsInScrollWheel(platform::ui::VUScrollWheel&) {
    return int(options_.size());
}

std::string RGGSMetricsSexCell::scrollWheelTitleForItemAtIndex(platform::ui::VUScrollWheel&,
                                                               int index) {
    // at() throws for an index without a row, while the change callback below ignores such an
    // index and keeps the last sex.
    return options_.at(index).localizedString;
}

void RGGSMetricsSexCell::scrollWheelDidChangeCurrentIndexTo(platform::ui::VUScrollWheel&,
                                                            int index) {
    if (index >= 0 && index < int(options_.size()))
        biologicalSex_ = options_[index].sex;
}

} // namespace ringdial

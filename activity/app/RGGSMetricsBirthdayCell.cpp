/*
 * Puts a date picker in a table cell and passes both the starting date and the wearer's picks to a
 * RGBirthdayChoice, which holds the resulting birthday. Cells should come from make(), which
 * connects the picker to the cell; the constructor alone leaves the picker without a delegate.
 */
#include "activity/app/RGGSMetricsBirthdayCell.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/ui/WUScrollView.h"

namespace ringdial {

using namespace platform::ui;

std::shared_ptr<RGGSMetricsBirthdayCell> RGGSMetricsBirthdayCell::make() {
    auto cell = std::make_shared<RGGSMetricsBirthdayCell>();
    // This needs a shared_ptr that already owns the cell, which does not exist inside the
    // constructor. The new pointer shares that ownership and points at the delegate base.
    cell->datePicker_->delegate = std::shared_ptr<VUDatePickerDelegate>(cell, cell.get());
    cell->datePicker_->monthWheel().scrollView().becomeFirstResponder();
    return cell;
}

RGGSMetricsBirthdayCell::RGGSMetricsBirthdayCell() {
    setBackgroundColor(WUColor::clear());
    datePicker_ = std::make_shared<VUDatePicker>();
    for (VUScrollWheel* wheel :
         {&datePicker_->monthWheel(), &datePicker_->dateWheel(), &datePicker_->yearWheel()})
        wheel->scrollView().zuic_setCrownInputScrollDirection(
            WUScrollView::kCrownInputScrollDirectionVertical);
    addSubview(datePicker_);
}

void RGGSMetricsBirthdayCell::setPreloadedBirthday(const std::optional<platform::Date>& date) {
    choice_.preload(*datePicker_, date);
}

void RGGSMetricsBirthdayCell::datePickerDidSelectDate(VUDatePicker& picker,
                                                      const platform::Date& date) {
    choice_.pick(picker, date);
}

void RGGSMetricsBirthdayCell::layoutSubviews() {
    WUTableViewCell::layoutSubviews();
    const Size size = bounds().size;
    // The title is optional and sits 4 above the middle: in a cell 100 high, a label 20 high
    // starts at 50 - 10 - 4 = 36.
    if (titleLabel) {
        titleLabel->sizeToFit();
        const double h = titleLabel->bounds().size.height;
        titleLabel->setFrame(Rect{{7, size.height / 2 - h / 2 - 4}, titleLabel->bounds().size});
    }
    datePicker_->setFrame(Rect{{0, 4}, {size.width, size.height - 8}});
}

} // namespace ringdial

/*
 * Puts a date picker above a two-row table and reports the result to the delegate. loadView builds
 * both views and makes this controller the delegate of each. Dates picked on the wheels go to
 * choice_, which holds the answer until a row is tapped. "OK" sends that answer, "Skip" sends
 * none, and both then ask the delegate to dismiss.
 */
#include "activity/app/RGGSSetBirthdayViewController.h"

#include "activity/app/RGGSButtonCell.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/ui/WUScreen.h"

namespace ringdial {

using namespace platform::ui;

namespace {

// One test decides picker height, table top and row height, so the three change together.
bool largeVariant() {
    return WUScreen::zuic_deviceVariant() == 1;
}

} // namespace

RGGSSetBirthdayViewController::RGGSSetBirthdayViewController() {
    title = RGLocalizedString("Age", "Age");
}

void RGGSSetBirthdayViewController::loadView() {
    const Rect screen = WUScreen::bounds();
    auto root = std::make_shared<WUView>(screen);
    root->setBackgroundColor(WUColor::black());
    setView(root);
    // Works only once a shared_ptr owns the controller, so this could not be done in the
    // constructor.
    auto self = std::static_pointer_cast<RGGSSetBirthdayViewController>(shared_from_this());

    datePicker_ = std::make_shared<VUDatePicker>(
        Rect{{0, 0}, {screen.size.width, largeVariant() ? 94.0 : 81.0}});
    // The aliasing constructor gives a pointer to the delegate interface that shares the
    // controller's own reference count instead of starting a second one, which would delete the
    // controller twice.
    datePicker_->delegate = std::shared_ptr<VUDatePickerDelegate>(self, this);
    for (VUScrollWheel* wheel :
         {&datePicker_->monthWheel(), &datePicker_->dateWheel(), &datePicker_->yearWheel()})
        wheel->scrollView().zuic_setCrownInputScrollDirection(
            WUScrollView::kCrownInputScrollDirectionVertical);
    root->addSubview(datePicker_);
    // The month wheel gets the crown first, and asks for it only after the picker has joined the
    // view tree.
    datePicker_->monthWheel().scrollView().becomeFirstResponder();

    // Leaves a gap of 4 under the picker: 98 after 94, or 85 after 81. The table takes the rest of
    // the screen.
    const double top = largeVariant() ? 98 : 85;
    tableView_ = std::make_shared<ZUICTableView>(
        Rect{{0, top}, {screen.size.width, screen.size.height - top}});
    tableView_->setBackgroundColor(WUColor::black());
    tableView_->dataSource = std::shared_ptr<WUTableViewDataSource>(self, this);
    tableView_->setDelegate(std::shared_ptr<WUTableViewDelegate>(self, this));
    // The two rows fit the screen; a table that does not scroll would not take taps either.
    tableView_->separatorStyle = WUTableViewCellSeparatorStyle::None;
    root->addSubview(tableView_);
}

void RGGSSetBirthdayViewController::setPreloadedBirthday(
    const std::optional<platform::Date>& date) {
    // Called for its effect: it gets the view loaded, so that datePicker_ exists when the next
    // line dereferences it.
    view();
    choice_.preload(*datePicker_, date);
}

void RGGSSetBirthdayViewController::datePickerDidSelectDate(VUDatePicker& picker,
                                                            const platform::Date& date) {
    choice_.pick(picker, date);
}

std::shared_ptr<WUTableViewCell>
RGGSSetBirthdayViewController::tableViewCellForRowAtIndexPath(ZUICTableView&, JXIndexPath path) {
    auto cell = std::make_shared<RGGSButtonCell>();
    const std::string key = path.row == OkRow ? "OK" : "Skip";
    cell->textLabel().setText(RGLocalizedString(key, key));
    cell->textLabel().textAlignment = WUTextAlignment::Center;
    return cell;
}

double RGGSSetBirthdayViewController::tableViewHeightForRowAtIndexPath(ZUICTableView&,
                                                                       JXIndexPath) {
    // Two rows take 97 on the large variant and 86 otherwise.
    return largeVariant() ? 48.5 : 43;
}

void RGGSSetBirthdayViewController::tableViewDidSelectRowAtIndexPath(ZUICTableView& table,
                                                                     JXIndexPath path) {
    // With the delegate gone nothing is sent, and the tap only clears the selection.
    if (auto d = delegate.lock()) {
        // The value goes first, since dismiss may end this screen's use.
        d->setBirthday(path.row == OkRow ? choice_.birthday() : std::nullopt);
        d->dismiss();
    }
    table.deselectRowAtIndexPath(path, true);
}

} // namespace ringdial

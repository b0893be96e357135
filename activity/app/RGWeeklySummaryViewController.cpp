/*
 * Chooses once, at load time, between a scrollable weekly bulletin and a centred text, and wires
 * the status bar title as the button that closes the screen. viewDidLoad creates just one of the
 * two views, so the other pointer stays null, and the later layout and appearance steps use that
 * to tell which case they are in. The title tap comes through the notification centre and ends in
 * _doneButtonPressed().
 */
#include "activity/app/RGWeeklySummaryViewController.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/app/WUApplication.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "platform/ui/fitness/VGUIMetricColors.h"

#include <limits>

namespace ringdial {

using namespace platform::ui;

RGWeeklySummaryViewController::~RGWeeklySummaryViewController() {
    // An id of 0 means viewDidLoad never registered, which happens if the controller is destroyed
    // before its view was loaded.
    if (titleTapObserver_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(titleTapObserver_);
}

void RGWeeklySummaryViewController::viewDidLoad() {
    Rect content = WUScreen::bounds();
    if (auto* app = platform::app::WUApplication::sharedApplication()) {
        const double bar = app->statusBarFrame().size.height;
        // Moves the top down and shortens the height by the same amount, so the bottom edge stays
        // put: on a 200 high screen a bar of 20 leaves y = 20 and height 180.
        content.origin.y += bar;
        content.size.height -= bar;
    }
    // Without info an empty dictionary is parsed instead, so the checks below need no separate
    // case for it.
    const platform::Dictionary info = info_.value_or(platform::Dictionary{});
    const auto values = RGWeeklySummaryValues::fromDictionary(info);
    // A manager given to the constructor wins over the application's shared one.
    auto formatting = formatting_ ? formatting_ : VGUISharedApplication().formattingManager();
    // Both a formatter and a goal above zero are needed for the bulletin. Comparing with epsilon
    // treats a goal of 0, or a rounding remnant next to it, as no goal.
    if (formatting && values.mostRecentGoal > std::numeric_limits<double>::epsilon()) {
        scroll_ = std::make_shared<WUScrollView>(content);
        scroll_->autoresizingMask =
            WUViewAutoresizingFlexibleWidth | WUViewAutoresizingFlexibleHeight;
        scroll_->directionalLockEnabled = true;
        scroll_->showsHorizontalScrollIndicator = false;
        scroll_->showsVerticalScrollIndicator = true;
        scroll_->setBackgroundColor(WUColor::black());
        scroll_->zuic_setCrownInputScrollDirection(2);
        view()->addSubview(scroll_);
        // Starts with an empty frame; viewWillLayoutSubviews gives it its real size.
        bulletin_ = RGWeeklyGoalBulletinView::initWithFrame(Rect{}, info, -1.0, 1, formatting);
        scroll_->addSubview(bulletin_);
    } else {
        notEnoughData_ = std::make_shared<WULabel>(content);
        notEnoughData_->setBackgroundColor(WUColor::black());
        notEnoughData_->textColor = VGUIMetricColors::systemGrayTextColor();
        notEnoughData_->textAlignment = WUTextAlignment::Center;
        notEnoughData_->font = WUFont::systemFontOfSize(12);
        notEnoughData_->numberOfLines = 0;
        notEnoughData_->setText(
            RGLocalizedString("WEEKLY_SUMMARY_NOT_ENOUGH_DATA", "WEEKLY_SUMMARY_NOT_ENOUGH_DATA"));
        view()->addSubview(notEnoughData_);
    }
    auto& item = zuic_applicationStatusBarItem();
    item.titleColor = VGUIMetricColors::energyColors().nonGradientTextColor;
    item.title = RGLocalizedString("Done", "Done");
    item.interactiveTitle = true;
    // Weak, so that the observer block does not keep the controller alive after it is dismissed.
    std::weak_ptr<WUViewController> weak = weak_from_this();
    titleTapObserver_ = platform::notify::NotificationCenter::defaultCenter().addObserver(
        ZUICStatusBarTitleTappedNotification, [weak](const platform::Dictionary&) {
            // Casting an empty pointer yields an empty pointer, so this one test also covers a
            // controller that is already gone.
            if (auto self = std::static_pointer_cast<RGWeeklySummaryViewController>(weak.lock()))
                self->_doneButtonPressed();
        });
}

void RGWeeklySummaryViewController::viewWillLayoutSubviews() {
    if (!scroll_ || !bulletin_)
        return;
    // The bulletin is measured at the scroll view's current size, and its full size becomes both
    // its frame and the scrollable content. The offset is reset too, so each layout pass returns
    // to the top.
    const Size size = bulletin_->sizeThatFits(scroll_->bounds().size);
    bulletin_->setFrame(makeRect(0, 0, size.width, size.height));
    scroll_->contentSize = size;
    scroll_->setContentOffset({0, 0});
}

void RGWeeklySummaryViewController::viewDidAppear(bool) {
    // Waits until the view is on screen before taking first responder status; the text case has
    // nothing to scroll and skips it.
    if (scroll_)
        scroll_->becomeFirstResponder();
}

void RGWeeklySummaryViewController::_doneButtonPressed() {
    dismissViewControllerAnimated(true);
}

} // namespace ringdial

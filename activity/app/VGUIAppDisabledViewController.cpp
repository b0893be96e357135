/*
 * Builds a plain black screen with an app name and, below it, the reason why the app cannot be
 * used. The layout is computed once from the screen size when the view is loaded.
 */
#include "activity/app/VGUIAppDisabledViewController.h"

#include "activity/app/RGLocalizedString.h"
#include "platform/ui/WUScreen.h"

namespace ringdial {

using namespace platform::ui;

std::string VGUIAppDisabledViewController::message() const {
    // Every reason other than 0 gets the general text.
    return reason_ == 0 ? RGLocalizedString("FITNESS_TRACKING_DISABLED",
                                            "Turn on Fitness Tracking in the Privacy settings to "
                                            "see your rings.")
                        : RGLocalizedString("APP_DISABLED", "Activity is turned off.");
}

void VGUIAppDisabledViewController::loadView() {
    const Rect screen = WUScreen::bounds();
    auto root = std::make_shared<WUView>(screen);
    root->setBackgroundColor(WUColor::black());
    auto title = std::make_shared<WULabel>(
        makeRect(8, screen.size.height * 0.25, screen.size.width - 16, 24));
    title->setText(appName_);
    title->font = WUFont::boldSystemFontOfSize(17);
    title->textAlignment = WUTextAlignment::Center;
    // The body starts 30 below the top of the 24 high title, leaving a gap of 6. On a 200 high
    // screen the title spans 50 to 74 and the body 80 to 180.
    auto body = std::make_shared<WULabel>(makeRect(
        8, screen.size.height * 0.25 + 30, screen.size.width - 16, screen.size.height * 0.5));
    body->setText(message());
    body->font = WUFont::systemFontOfSize(14);
    body->textColor = WUColor::systemGray();
    body->textAlignment = WUTextAlignment::Center;
    body->numberOfLines = 0;
    root->addSubview(title);
    root->addSubview(body);
    setView(root);
}

} // namespace ringdial

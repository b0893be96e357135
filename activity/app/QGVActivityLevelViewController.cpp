/*
 * Keeps the offered levels for a view that is made later, and opens the goal editor at the energy
 * of the level tapped. Levels may be set before or after the view loads: they are stored either
 * way, forwarded at once to a loaded view, and otherwise handed over in loadView.
 */
#include "activity/app/QGVActivityLevelViewController.h"

#include "activity/app/QGVAdjustAcceptViewController.h"
#include "activity/app/RGLocalizedString.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/ZUICNavigationController.h"

namespace ringdial {

using namespace platform::ui;

QGVActivityLevelViewController::QGVActivityLevelViewController() {
    title = RGLocalizedString("Activity", "Activity");
}

void QGVActivityLevelViewController::setActivityLevels(std::vector<VTQuantity> levels) {
    levels_ = std::move(levels);
    if (auto* view = levelView())
        view->setActivityLevels(levels_);
}

// Null until the view has loaded, so callers must check the result.
QGVActivityLevelView* QGVActivityLevelViewController::levelView() const {
    return isViewLoaded() ? static_cast<QGVActivityLevelView*>(
                                const_cast<QGVActivityLevelViewController*>(this)->view().get())
                          : nullptr;
}

void QGVActivityLevelViewController::loadView() {
    auto view = std::make_shared<QGVActivityLevelView>();
    view->setFrame(WUScreen::bounds());
    view->setActivityLevels(levels_);
    auto self = std::static_pointer_cast<QGVActivityLevelViewController>(shared_from_this());
    // Shares ownership with self but points at the delegate base. The view holds it weakly, so the
    // two do not keep each other alive.
    view->activityLevelDelegate = std::shared_ptr<QGVActivityLevelButton>(self, this);
    setView(view);
}

void QGVActivityLevelViewController::activityLevelButtonTappedWithWeeklyGoal(
    const VTQuantity& energy) {
    auto editor = std::make_shared<QGVAdjustAcceptViewController>();
    editor->setWeeklyGoal(energy);
    if (auto* nav = navigationController())
        nav->pushViewController(editor, true);
}

} // namespace ringdial

/*
 * Builds an action with its title, style and handler, and runs that handler on request.
 */
#include "platform/ui/toolkit/ZUICAlertSheetAction.h"

namespace platform::ui {

std::shared_ptr<ZUICAlertSheetAction>
ZUICAlertSheetAction::actionWithTitle(std::string title, Style style, Handler handler) {
    auto action = std::make_shared<ZUICAlertSheetAction>();
    action->title_ = std::move(title);
    action->style_ = style;
    action->handler_ = std::move(handler);
    return action;
}

void ZUICAlertSheetAction::perform() {
    // An action may have no handler; calling an empty std::function would throw.
    if (handler_)
        handler_(*this);
}

} // namespace platform::ui

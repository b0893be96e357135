/*
 * Sets up the shared owner for tasks, with events as the other kind, and narrows which account
 * types count as syncing.
 */
#include "hostplugins/datebook/AGRemindersDataclassOwner.h"

#include "platform/accounts/AccountConstants.h"

namespace datebook {

using namespace platform::accounts;

AGRemindersDataclassOwner::AGRemindersDataclassOwner(CDCOCalendarDataClassOwner& calendarOwner)
    : AGDataclassKindOwner(calendarOwner,
                           Kind{kCalEntityTypeTask, kCalEntityTypeEvent, kAccountDataclassReminders,
                                "reminders", "events", "Reminders", "Reminders", "reminders"}) {}

bool AGRemindersDataclassOwner::isSyncingType(const std::string& type) const {
    // Gmail is ruled out before the base class is asked; other types get the base class's answer.
    return type != ACAccountTypeIdentifierGmail && AGDataclassKindOwner::isSyncingType(type);
}

} // namespace datebook

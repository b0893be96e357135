#pragma once

#include "hostplugins/datebook/AGDataclassKindOwner.h"

namespace datebook {

// The owner of reminders (tasks). Read-only and Gmail accounts are offered nothing.
class AGRemindersDataclassOwner : public AGDataclassKindOwner {
public:
    explicit AGRemindersDataclassOwner(CDCOCalendarDataClassOwner& calendarOwner);

protected:
    bool isSyncingType(const std::string& type) const override;
    Actions readOnlyAddingActions() const override { return std::nullopt; }
    Actions readOnlyDeletingActions() const override { return std::nullopt; }
};

} // namespace datebook

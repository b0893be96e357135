#pragma once

#include "hostplugins/datebook/AGDataclassKindOwner.h"

namespace datebook {

// The owner of calendars (events). Read-only accounts (Facebook, subscribed and holiday
// calendars) are offered adding and deleting; a Facebook account gets a store of its own.
// After each action it waits for the search index to cover what it saved.
class AGEventsDataclassOwner : public AGDataclassKindOwner {
public:
    explicit AGEventsDataclassOwner(CDCOCalendarDataClassOwner& calendarOwner);

    bool _removeStoreForAccount(const platform::accounts::ACAccountRef& account,
                                const Accounts& children);
    bool _createFacebookStoreForParentAccount(const platform::accounts::ACAccountRef& parent,
                                              const Accounts& children);
    static bool _isReadOnlyAccount(const platform::accounts::ACAccountRef& account);

protected:
    Actions readOnlyAddingActions() const override;
    Actions readOnlyDeletingActions() const override;
    bool performReadOnly(int type, const platform::accounts::ACAccountRef& account,
                         const Accounts& children) override;
    bool countsAsSyncing(const platform::accounts::ACAccountRef& account) const override;
    void actionSucceeded() override;
};

} // namespace datebook

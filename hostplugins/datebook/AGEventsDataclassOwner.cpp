/*
 * Answers for calendars where read-only accounts need their own treatment, while the base class
 * holds the steps shared with reminders. The action types offered here, 1 for adding and 3 for
 * deleting, are the ones performReadOnly later turns into creating or removing a store. Both steps
 * use the database kept by the calendar owner and report the result of the save.
 */
#include "hostplugins/datebook/AGEventsDataclassOwner.h"

#include "hostplugins/datebook/CDCOCalendarDataClassOwner.h"
#include "platform/accounts/ACLogSystem.h"
#include "platform/accounts/AccountConstants.h"

namespace datebook {

using namespace platform::accounts;

AGEventsDataclassOwner::AGEventsDataclassOwner(CDCOCalendarDataClassOwner& calendarOwner)
    : AGDataclassKindOwner(calendarOwner,
                           Kind{kCalEntityTypeEvent, kCalEntityTypeTask, kAccountDataclassCalendars,
                                "events", "reminders", "Cal", "Calendars", "calendars"}) {}

bool AGEventsDataclassOwner::_isReadOnlyAccount(const ACAccountRef& account) {
    return account && isReadOnlyType(account->accountType()->identifier());
}

AGDataclassKindOwner::Actions AGEventsDataclassOwner::readOnlyAddingActions() const {
    return std::vector{ACDataclassAction::actionWithType(1)};
}

AGDataclassKindOwner::Actions AGEventsDataclassOwner::readOnlyDeletingActions() const {
    return std::vector{ACDataclassAction::destructiveActionWithType(3)};
}

bool AGEventsDataclassOwner::performReadOnly(int type, const ACAccountRef& account,
                                             const Accounts& children) {
    // Only Facebook accounts have steps here; a subscribed or holiday account gets false whatever
    // the type.
    if (account->accountType()->identifier() != ACAccountTypeIdentifierFacebook)
        return false;
    if (type == 1)
        return _createFacebookStoreForParentAccount(account, children);
    if (type == 3)
        return _removeStoreForAccount(account, children);
    return false;
}

bool AGEventsDataclassOwner::countsAsSyncing(const ACAccountRef& account) const {
    // A read-only account does not count as syncing events, even where the base class would count
    // it.
    return AGDataclassKindOwner::countsAsSyncing(account) && !_isReadOnlyAccount(account);
}

void AGEventsDataclassOwner::actionSucceeded() {
    // Asking for the database may open it; while it cannot be opened there is nothing to wait for.
    if (const auto& db = calendarOwner().calDatabase())
        CalDatabaseWaitForGlimra(db);
}

bool AGEventsDataclassOwner::_removeStoreForAccount(const ACAccountRef& account,
                                                    const Accounts& children) {
    // When no store is found, nothing is changed and the caller gets false.
    auto store = _copyStoreForAccount(account, children);
    if (!store)
        return false;
    ACLogSystem().debug("Removing calendar store with external ID %@",
                        CalStoreCopyExternalID(store).value_or(""));
    const auto& db = calendarOwner().calDatabase();
    CalRemoveStore(db, store);
    return save(db);
}

bool AGEventsDataclassOwner::_createFacebookStoreForParentAccount(const ACAccountRef& parent,
                                                                  const Accounts& children) {
    // The syncing account is looked up before a store is created, so a failed lookup leaves the
    // database as it was.
    auto syncing = _syncingAccountForParentAccount(parent, children);
    if (!syncing) {
        ACLogSystem().error("Could not find a CalDAV account associated with Facebook account %@",
                            parent->identifier());
        return false;
    }
    const auto& db = calendarOwner().calDatabase();
    auto store = db ? CalDatabaseCreateStore(db) : nullptr;
    if (!store)
        return false;
    ACLogSystem().debug("Creating new Facebook store with External ID: %@", syncing->identifier());
    CalStoreSetType(store, kCalStoreTypeCalDAV);
    // The store is tied to the syncing account's identifier but named after the parent. For a
    // parent P1 with syncing account C7, the external ID is C7.
    CalStoreSetExternalID(store, syncing->identifier());
    CalStoreSetAllowsEvents(store, true);
    CalStoreSetAllowsTasks(store, false);
    CalStoreSetName(store, parent->accountDescription());
    CalStoreSetIsFacebook(store, true);
    CalStoreSetAllowsCalendarAddDeleteModify(store, false);
    return save(db);
}

} // namespace datebook

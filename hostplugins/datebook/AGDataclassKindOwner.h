#pragma once

#include "platform/accounts/ACAccount.h"
#include "platform/accounts/ACDDataclassOwner.h"
#include "platform/caldb/CalendarDatabase.h"

#include <string>
#include <vector>

namespace datebook {

class CDCOCalendarDataClassOwner;

// What the owners of calendars and of reminders share: the choices offered, the actions
// performed and the stores set up, emptied, disabled and merged, for one kind of item. The
// two differ in the kind, the words of their logs and what read-only accounts get.
class AGDataclassKindOwner {
public:
    using Actions = platform::accounts::ACDDataclassOwner::Actions;
    using Accounts = std::vector<platform::accounts::ACAccountRef>;

    struct Kind {
        int entityType;         // 2 events, 3 tasks
        int otherEntityType;    // the kind the other owner keeps
        const char* dataclass;  // kAccountDataclassCalendars or kAccountDataclassReminders
        const char* items;      // "events" or "reminders", in the logs
        const char* otherItems; // the other owner's word
        const char* storeWord;  // "Cal" or "Reminders"
        const char* classWord;  // "Calendars" or "Reminders"
        const char* syncWord;   // "calendars" or "reminders"
    };

    AGDataclassKindOwner(CDCOCalendarDataClassOwner& calendarOwner, Kind kind)
        : calendarOwner_(calendarOwner), kind_(kind) {}
    virtual ~AGDataclassKindOwner() = default;

    Actions actionsForAddingAccount(const platform::accounts::ACAccountRef& account);
    Actions actionsForDeletingAccount(const platform::accounts::ACAccountRef& account);
    Actions actionsForEnablingDataclassOnAccount(const platform::accounts::ACAccountRef& account);
    Actions actionsForDisablingDataclassOnAccount(const platform::accounts::ACAccountRef& account);
    bool performAction(const platform::accounts::ACDataclassAction& action,
                       const platform::accounts::ACAccountRef& account, const Accounts& children);

    bool _setUpCalStoreForParentAccount(const platform::accounts::ACAccountRef& parent,
                                        const Accounts& children);
    bool _clearAllEventsFromStore(const CalStoreRef& store);
    bool _clearAllEventsFromStoreForParentAccount(const platform::accounts::ACAccountRef& parent,
                                                  const Accounts& children);
    bool _drainLocalStore();
    CalStoreRef _copyStoreForAccount(const platform::accounts::ACAccountRef& account,
                                     const Accounts& children);
    CalStoreRef _copyStoreWithExternalIdentifier(const std::string& identifier);
    bool _isLocalStoreEmpty();
    bool _isStoreEmptyForAccount(const platform::accounts::ACAccountRef& account);
    bool _setLocalStoreEnabled(bool enabled);
    bool
    _enableLocalStoreIfNecessaryIgnoringAccount(const platform::accounts::ACAccountRef& ignored);
    bool _disableStoreForAccount(const platform::accounts::ACAccountRef& account,
                                 const Accounts& children);
    bool _mergeEventsFromLocalStoreIntoStore(const CalStoreRef& store);
    bool _mergeEventsIntoLocalStoreFromStore(const CalStoreRef& store);
    platform::accounts::ACAccountRef
    _syncingAccountForParentAccount(const platform::accounts::ACAccountRef& parent,
                                    const Accounts& children);

protected:
    // Facebook, subscribed and holiday calendar accounts.
    static bool isReadOnlyType(const std::string& type);
    // The account types whose stores this owner syncs: Exchange, Hotmail, Gmail, Yahoo, CalDAV.
    virtual bool isSyncingType(const std::string& type) const;
    // What a read-only account is offered.
    virtual Actions readOnlyAddingActions() const = 0;
    virtual Actions readOnlyDeletingActions() const = 0;
    // The steps of an action on a read-only account; false when it has none.
    virtual bool performReadOnly(int type, const platform::accounts::ACAccountRef& account,
                                 const Accounts& children);
    // Whether an account counts as syncing this kind, in the local-store check.
    virtual bool countsAsSyncing(const platform::accounts::ACAccountRef& account) const;
    // Once an action succeeded.
    virtual void actionSucceeded() {}

    CDCOCalendarDataClassOwner& calendarOwner() { return calendarOwner_; }
    const Kind& kind() const { return kind_; }
    bool save(const CalDatabaseRef& db);

private:
    bool performForCloudAccount(int type, const platform::accounts::ACAccountRef& account,
                                const Accounts& children);
    bool performForSyncingAccount(int type, const platform::accounts::ACAccountRef& account,
                                  const Accounts& children);
    bool emptyAndDisable(const platform::accounts::ACAccountRef& account, const Accounts& children);
    bool disableLocalStoreBecause(const std::string& why);

    CDCOCalendarDataClassOwner& calendarOwner_;
    Kind kind_;
};

} // namespace datebook

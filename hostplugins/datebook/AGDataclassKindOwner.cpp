/*
 * Decides which choices an account change offers for one kind of calendar data, and carries out
 * the chosen one on the calendar stores. The actionsFor methods sort accounts into read-only,
 * syncing and cloud types and return action numbers; performAction sorts them again and hands the
 * number to the matching perform method. An account's store is found by its external ID, the
 * identifier of the account that syncs the kind. kind_ supplies the entity type and log words, so
 * events and tasks share this code, while calendarOwner_ supplies the database. Changes to stores
 * are kept through save, whose result decides whether later steps run.
 */
#include "hostplugins/datebook/AGDataclassKindOwner.h"

#include "hostplugins/datebook/CDCOCalendarDataClassOwner.h"
#include "platform/accounts/ACLogSystem.h"
#include "platform/accounts/AccountConstants.h"
#include "platform/stats/TYClient.h"

namespace datebook {

using namespace platform::accounts;

namespace {

ACDataclassAction plain(int type) {
    return ACDataclassAction::actionWithType(type);
}
ACDataclassAction destructive(int type) {
    return ACDataclassAction::destructiveActionWithType(type);
}

// A log text with one word put in: the words hold no format directives.
std::string with(const char* text, const char* word) {
    std::string out;
    // Replaces each $1 and leaves %@ for the logger to fill. Looking at p[1] stays within the
    // text, because a final $ is followed by the terminating zero and is copied as it is.
    for (const char* p = text; *p; ++p)
        if (p[0] == '$' && p[1] == '1') {
            out += word;
            ++p;
        } else {
            out += *p;
        }
    return out;
}

bool isCloud(const std::string& type) {
    return type == ACAccountTypeIdentifierVelbinAccount;
}

const std::string& typeOf(const ACAccountRef& account) {
    return account->accountType()->identifier();
}

} // namespace

bool AGDataclassKindOwner::isReadOnlyType(const std::string& type) {
    return type == ACAccountTypeIdentifierFacebook ||
           type == ACAccountTypeIdentifierSubscribedCalendar ||
           type == ACAccountTypeIdentifierHolidayCalendar;
}

bool AGDataclassKindOwner::isSyncingType(const std::string& type) const {
    return type == ACAccountTypeIdentifierExchange || type == ACAccountTypeIdentifierHotmail ||
           type == ACAccountTypeIdentifierGmail || type == ACAccountTypeIdentifierYahoo ||
           type == ACAccountTypeIdentifierCalDAV;
}

// Does nothing for read-only types; the false result makes performAction skip actionSucceeded.
bool AGDataclassKindOwner::performReadOnly(int, const ACAccountRef&, const Accounts&) {
    return false;
}

bool AGDataclassKindOwner::countsAsSyncing(const ACAccountRef& account) const {
    return account->isEnabledForDataclass(kind_.dataclass);
}

// A missing database counts as a failed save, so callers can return this result without checking
// db again.
bool AGDataclassKindOwner::save(const CalDatabaseRef& db) {
    if (!db)
        return false;
    auto error =
        CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite);
    if (error)
        ACLogSystem().error("Saving the calendar database failed: %@", *error);
    return !error;
}

// ---- Choices ---------------------------------------------------------------------------------

AGDataclassKindOwner::Actions
AGDataclassKindOwner::actionsForAddingAccount(const ACAccountRef& account) {
    const std::string& type = typeOf(account);
    if (isReadOnlyType(type))
        return readOnlyAddingActions();
    // No value means that there is no choice for this account type, unlike a list of actions.
    if (!isSyncingType(type) && !isCloud(type))
        return std::nullopt;
    // With nothing stored locally there is nothing to merge or drain, so setting up the account is
    // the single choice.
    if (_isLocalStoreEmpty())
        return std::vector{plain(1)};
    if (isCloud(type))
        return std::vector{plain(5), plain(0)};
    // Type 4 keeps the local store as it is; type 6 removes its items of this kind, hence
    // destructive.
    return std::vector{plain(4), destructive(6), plain(0)};
}

AGDataclassKindOwner::Actions
AGDataclassKindOwner::actionsForDeletingAccount(const ACAccountRef& account) {
    const std::string& type = typeOf(account);
    if (isReadOnlyType(type))
        return readOnlyDeletingActions();
    // Syncing accounts get the same two choices whether or not their store holds anything; just
    // the cloud account is checked for emptiness below.
    if (isSyncingType(type))
        return std::vector{destructive(3), plain(0)};
    if (!isCloud(type))
        return std::nullopt;
    // An empty store has nothing to carry over, so the merge into the local store, type 2, is not
    // offered.
    if (_isStoreEmptyForAccount(account))
        return std::vector{destructive(3)};
    return std::vector{destructive(3), plain(2), plain(0)};
}

AGDataclassKindOwner::Actions
AGDataclassKindOwner::actionsForEnablingDataclassOnAccount(const ACAccountRef& account) {
    return actionsForAddingAccount(account);
}

AGDataclassKindOwner::Actions
AGDataclassKindOwner::actionsForDisablingDataclassOnAccount(const ACAccountRef& account) {
    return actionsForDeletingAccount(account);
}

// ---- Performing ------------------------------------------------------------------------------

bool AGDataclassKindOwner::performAction(const ACDataclassAction& action,
                                         const ACAccountRef& account, const Accounts& children) {
    // Set before the perform methods below reach for the database.
    calendarOwner_.setClientIdentifier(
        calendarOwner_._QZAccountIdentifierForAccount(account, children));
    const std::string& type = typeOf(account);
    bool ok = false;
    // The same number is read per account type: 5 and 2 are handled for the cloud account, 4 and 6
    // for syncing ones. An account type in none of the groups leaves ok false.
    if (isCloud(type))
        ok = performForCloudAccount(action.type(), account, children);
    else if (isSyncingType(type))
        ok = performForSyncingAccount(action.type(), account, children);
    else if (isReadOnlyType(type))
        ok = performReadOnly(action.type(), account, children);
    if (ok)
        actionSucceeded();
    return ok;
}

bool AGDataclassKindOwner::disableLocalStoreBecause(const std::string& why) {
    ACLogSystem().debug(with("Disabling local store for $1 because ", kind_.items) + why);
    return _setLocalStoreEnabled(false);
}

// Clearing comes first because disabling may remove the store, after which it could no longer be
// found. If clearing fails, the store stays enabled.
bool AGDataclassKindOwner::emptyAndDisable(const ACAccountRef& account, const Accounts& children) {
    return _clearAllEventsFromStoreForParentAccount(account, children) &&
           _disableStoreForAccount(account, children);
}

bool AGDataclassKindOwner::performForCloudAccount(int type, const ACAccountRef& account,
                                                  const Accounts& children) {
    switch (type) {
    case 1:
        // The local store is switched off last, so a failed set-up leaves it in use.
        return _setUpCalStoreForParentAccount(account, children) &&
               disableLocalStoreBecause(with("we enabled $1 in Skelda", kind_.items));
    case 5: {
        if (!_setUpCalStoreForParentAccount(account, children))
            return false;
        // Set-up returns just a bool, so the store is looked up again by its external ID.
        auto store = _copyStoreForAccount(account, children);
        // Set up but not found: nothing to merge, and nothing failed.
        if (!store)
            return true;
        // A failed merge leaves the local store enabled, with this step not reached.
        return _mergeEventsFromLocalStoreIntoStore(store) &&
               disableLocalStoreBecause(with("we merged the $1 into Skelda", kind_.items));
    }
    case 3:
        return emptyAndDisable(account, children);
    case 2: {
        ACLogSystem().debug(with(
            "Enabling local store for $1 because are merging Skelda $1 into it.", kind_.items));
        // The local store must accept this kind before items are merged into it.
        if (!_setLocalStoreEnabled(true))
            return false;
        auto store = _copyStoreForAccount(account, children);
        // The account's store is disabled only after the merge succeeded; otherwise it stays as
        // the source of the items.
        return store && _mergeEventsIntoLocalStoreFromStore(store) &&
               _disableStoreForAccount(account, children);
    }
    default:
        return false;
    }
}

bool AGDataclassKindOwner::performForSyncingAccount(int type, const ACAccountRef& account,
                                                    const Accounts& children) {
    const char* why = "we set up a syncing account";
    switch (type) {
    case 6: {
        // Both steps run even if draining fails, so the account can still get its store. The local
        // store is switched off only when both succeed.
        bool drained = _drainLocalStore();
        bool setUp = _setUpCalStoreForParentAccount(account, children);
        return drained && setUp && disableLocalStoreBecause(why);
    }
    case 1:
        return _setUpCalStoreForParentAccount(account, children) && disableLocalStoreBecause(why);
    // The local store stays enabled next to the new one, with its items untouched.
    case 4:
        return _setUpCalStoreForParentAccount(account, children);
    case 3:
        return emptyAndDisable(account, children);
    default:
        return false;
    }
}

// ---- Stores ----------------------------------------------------------------------------------

ACAccountRef AGDataclassKindOwner::_syncingAccountForParentAccount(const ACAccountRef& parent,
                                                                   const Accounts& children) {
    // The parent wins if its own type syncs this kind; otherwise the first such child does. With a
    // parent that does not sync and children A (no), B (yes), C (yes), the result is B. The test
    // is what the type can sync, not whether the account is enabled for it.
    if (parent && parent->accountType()->syncsDataclass(kind_.dataclass))
        return parent;
    for (const auto& child : children)
        if (child && child->accountType()->syncsDataclass(kind_.dataclass))
            return child;
    return nullptr;
}

CalStoreRef AGDataclassKindOwner::_copyStoreWithExternalIdentifier(const std::string& identifier) {
    const auto& db = calendarOwner_.calDatabase();
    return db ? CalDatabaseCopyStoreWithExternalID(db, identifier) : nullptr;
}

CalStoreRef AGDataclassKindOwner::_copyStoreForAccount(const ACAccountRef& account,
                                                       const Accounts& children) {
    auto syncing = _syncingAccountForParentAccount(account, children);
    return syncing ? _copyStoreWithExternalIdentifier(syncing->identifier()) : nullptr;
}

bool AGDataclassKindOwner::_setUpCalStoreForParentAccount(const ACAccountRef& parent,
                                                          const Accounts& children) {
    // The store belongs to the syncing account, which may be a child, while its name and the log
    // text come from the parent.
    auto syncing = _syncingAccountForParentAccount(parent, children);
    if (!syncing) {
        ACLogSystem().error(
            with("No account syncing $1 found on parent account %@.", kind_.classWord),
            parent->identifier());
        return false;
    }
    const auto& db = calendarOwner_.calDatabase();
    // An existing store just gets this kind switched on; the flag of the other kind, the type and
    // the name stay as they are.
    if (auto store = _copyStoreWithExternalIdentifier(syncing->identifier())) {
        ACLogSystem().debug(with("Found existing $1 store. Updating...", kind_.storeWord));
        if (kind_.entityType == kCalEntityTypeEvent)
            CalStoreSetAllowsEvents(store, true);
        else
            CalStoreSetAllowsTasks(store, true);
        return save(db);
    }
    auto store = db ? CalDatabaseCreateStore(db) : nullptr;
    if (!store) {
        ACLogSystem().error(
            with("No new $1 store: CalDatabaseCreateStore failed.", kind_.storeWord));
        return false;
    }
    ACLogSystem().debug(with("Creating new $1 store with External ID: %@", kind_.storeWord),
                        syncing->identifier());
    const std::string& type = typeOf(syncing);
    // The type follows the syncing account: Hotmail shares the Exchange store type, while Gmail
    // and Yahoo reach the last branch, where no type is set and set-up still goes on.
    if (type == ACAccountTypeIdentifierCalDAV)
        CalStoreSetType(store, kCalStoreTypeCalDAV);
    else if (type == ACAccountTypeIdentifierExchange || type == ACAccountTypeIdentifierHotmail)
        CalStoreSetType(store, kCalStoreTypeExchange);
    else if (type == ACAccountTypeIdentifierSubscribedCalendar &&
             kind_.entityType == kCalEntityTypeEvent)
        CalStoreSetType(store, kCalStoreTypeSubscribed);
    else
        ACLogSystem().debug("Don't know what CalStoreType to set for ACAccountType %@", type);
    // Later lookups search by this ID; without it the next set-up would not find the store and
    // would create another.
    CalStoreSetExternalID(store, syncing->identifier());
    CalStoreSetAccountPersistentID(store, syncing->identifier());
    // A new store starts with one kind allowed. Setting up the other kind for the same syncing
    // account finds this store and adds its flag.
    bool events = kind_.entityType == kCalEntityTypeEvent;
    CalStoreSetAllowsEvents(store, events);
    CalStoreSetAllowsTasks(store, !events);
    if (!events)
        CalStoreSetAllowsCalendarAddDeleteModify(store, true);
    CalStoreSetName(store, parent->accountDescription());
    return save(db);
}

bool AGDataclassKindOwner::_clearAllEventsFromStore(const CalStoreRef& store) {
    const auto& db = calendarOwner_.calDatabase();
    if (!db || !store)
        return false;
    for (const auto& cal : CalStoreCopyCalendars(store)) {
        // Calendars that cannot hold this kind are left alone.
        if (!CalCalendarCanContainEntityType(cal, kind_.entityType))
            continue;
        // A calendar shared by both kinds survives: when clearing events, its events go, and it is
        // then restricted to tasks, whose items stay.
        if (CalCalendarCanContainEntityType(cal, kind_.otherEntityType)) {
            CalCalendarRemoveAllCalendarItemsWithEntityType(db, cal, kind_.entityType);
            CalCalendarSetAllowedEntityType(cal, kind_.otherEntityType);
            continue;
        }
        // The property key is built from the title, so the title is read before the calendar is
        // removed. "Work" gives "Work-CalDAVInfo"; a calendar without a title gives "-CalDAVInfo".
        std::string title = CalCalendarCopyUnlocalizedTitle(cal).value_or("");
        CalDatabaseSetProperty(db, title + "-CalDAVInfo", std::nullopt);
        ACLogSystem().debug("Removing calendar with name: %@", title);
        CalRemoveCalendar(db, cal);
    }
    // One save covers the whole loop; a store without matching calendars is saved too.
    return save(db);
}

bool AGDataclassKindOwner::_clearAllEventsFromStoreForParentAccount(const ACAccountRef& parent,
                                                                    const Accounts& children) {
    auto store = _copyStoreForAccount(parent, children);
    if (!store) {
        ACLogSystem().error(
            with("Could not clear $1 from store for account %@ because no store was found.",
                 kind_.items),
            parent->identifier());
        return false;
    }
    return _clearAllEventsFromStore(store);
}

bool AGDataclassKindOwner::_drainLocalStore() {
    const auto& db = calendarOwner_.calDatabase();
    auto local = db ? CalDatabaseCopyLocalStore(db) : nullptr;
    if (!local)
        return false;
    // Removes items of this kind and leaves the calendars themselves in place.
    CalStoreRemoveAllCalendarItemsWithEntityType(db, local, kind_.entityType);
    return save(db);
}

bool AGDataclassKindOwner::_disableStoreForAccount(const ACAccountRef& account,
                                                   const Accounts& children) {
    bool ok = true;
    const auto& db = calendarOwner_.calDatabase();
    // A store that is not found is no failure: ok stays true and the local store is still
    // considered.
    if (auto store = _copyStoreForAccount(account, children); store && db) {
        bool events = kind_.entityType == kCalEntityTypeEvent;
        // Looks at the other kind's flag. When events are disabled and tasks are still allowed,
        // the store stays and loses just events; when tasks are off as well, nothing uses it and
        // it is removed.
        if (events ? CalStoreAllowsTasks(store) : CalStoreAllowsEvents(store)) {
            ACLogSystem().debug(with("Disabling $1 in store", kind_.items));
            if (events)
                CalStoreSetAllowsEvents(store, false);
            else
                CalStoreSetAllowsTasks(store, false);
        } else {
            ACLogSystem().debug(std::string("Removing store because ") + kind_.items +
                                " were disabled and " + kind_.otherItems +
                                " were already disabled.");
            CalRemoveStore(db, store);
        }
        ok = save(db);
    }
    // The call stands before ok so that it runs even after a failed save; with the order swapped,
    // a failure would skip enabling the local store.
    return _enableLocalStoreIfNecessaryIgnoringAccount(account) && ok;
}

// ---- The local store -------------------------------------------------------------------------

bool AGDataclassKindOwner::_isLocalStoreEmpty() {
    const auto& db = calendarOwner_.calDatabase();
    auto local = db ? CalDatabaseCopyLocalStore(db) : nullptr;
    // A missing local store counts as empty, so adding an account then offers type 1 alone.
    return !local || CalStoreCountCalendarItemsWithEntityType(local, kind_.entityType) == 0;
}

bool AGDataclassKindOwner::_isStoreEmptyForAccount(const ACAccountRef& account) {
    // The choices are made from the account alone, so its children are fetched here to find the
    // one that syncs.
    auto children = calendarOwner_.accountStore().childAccountsForAccount(account);
    auto store = _copyStoreForAccount(account, children);
    if (!store)
        return true;
    return calendarOwner_.calDatabase() &&
           CalStoreCountCalendarItemsWithEntityType(store, kind_.entityType) == 0;
}

bool AGDataclassKindOwner::_setLocalStoreEnabled(bool enabled) {
    const auto& db = calendarOwner_.calDatabase();
    auto local = db ? CalDatabaseCopyLocalStore(db) : nullptr;
    if (!local)
        return false;
    // Just the flag of this kind changes; the other kind keeps its own setting in the same local
    // store.
    if (kind_.entityType == kCalEntityTypeEvent)
        CalStoreSetAllowsEvents(local, enabled);
    else
        CalStoreSetAllowsTasks(local, enabled);
    return save(db);
}

bool AGDataclassKindOwner::_enableLocalStoreIfNecessaryIgnoringAccount(
    const ACAccountRef& ignored) {
    ACLogSystem().debug(
        with("$1 DCO was asked to enable the local store if necessary.", kind_.classWord));
    const auto& store = calendarOwner_.accountStore();
    for (const auto& type : store.allAccountTypes()) {
        for (const auto& account : store.accountsWithAccountType(type)) {
            // The account being disabled must not count as a reason to keep the local store off.
            // Child accounts are skipped, so the question is put to top-level accounts. Without an
            // ignored account, no account is left out by identifier.
            if ((ignored && account->identifier() == ignored->identifier()) ||
                account->parentAccount())
                continue;
            if (countsAsSyncing(account)) {
                ACLogSystem().debug(
                    with("Account with identifier %@ is syncing $1. Will not enable local store!",
                         kind_.syncWord),
                    account->identifier());
                // One syncing account is enough to leave the local store unchanged, and that is a
                // success, not a failure.
                return true;
            }
        }
    }
    ACLogSystem().debug(with(
        "Enabling local store for $1 because we didn't find any syncing accounts", kind_.items));
    return _setLocalStoreEnabled(true);
}

// ---- Merges ----------------------------------------------------------------------------------

bool AGDataclassKindOwner::_mergeEventsFromLocalStoreIntoStore(const CalStoreRef& store) {
    ACLogSystem().debug(with("Attempting to move local store $1 into a sync store.", kind_.items));
    const auto& db = calendarOwner_.calDatabase();
    auto local = db ? CalDatabaseCopyLocalStore(db) : nullptr;
    // Source comes before destination: local to account store here, the reverse in
    // _mergeEventsIntoLocalStoreFromStore. A local store that was not found is passed on as null.
    return calendarOwner_.mergeEntityType(kind_.entityType, local, store, db);
}

bool AGDataclassKindOwner::_mergeEventsIntoLocalStoreFromStore(const CalStoreRef& store) {
    ACLogSystem().debug(with("Attempting to move sync store $1 into local store.", kind_.items));
    // Counted before the merge runs, so an attempt that fails is counted too.
    TYClientAddValueForScalarKey("com.velbin.tallysync.datasource.calendars.mergeattempt", 1);
    const auto& db = calendarOwner_.calDatabase();
    auto local = db ? CalDatabaseCopyLocalStore(db) : nullptr;
    return calendarOwner_.mergeEntityType(kind_.entityType, store, local, db);
}

} // namespace datebook

/*
 * Routes each account question or action to the events or reminders owner by data class, and holds
 * what the two share: a database handle and an account store, both opened on first use, and the
 * client identifier. The owners keep a reference back to this object and reach the database
 * through it. Merging one kind of item between two stores is also done here: count, hold back
 * calendars that must not reach a server, migrate, count again and save, with statistics recorded
 * along the way.
 */
#include "hostplugins/datebook/CDCOCalendarDataClassOwner.h"

#include "hostplugins/datebook/AGEventsDataclassOwner.h"
#include "hostplugins/datebook/AGRemindersDataclassOwner.h"
#include "platform/accounts/ACLogSystem.h"
#include "platform/accounts/AccountConstants.h"
#include "platform/stats/TYClient.h"

namespace datebook {

using namespace platform::accounts;

namespace {

// Options of the database handle: writing (4) and 16, which the database ignores; the file is
// never made here.
constexpr int kDatabaseOptions = 20;

constexpr const char* kStatsPrefix = "com.velbin.tallysync.datasource.calendars.";

void addToStat(const char* key, int64_t value) {
    TYClientAddValueForScalarKey(std::string(kStatsPrefix) + key, value);
}

// Counts taken at one moment go to the file in one write.
void addToStats(const std::vector<std::pair<const char*, int64_t>>& values) {
    std::vector<std::pair<std::string, int64_t>> keyed;
    for (const auto& [key, value] : values)
        keyed.emplace_back(std::string(kStatsPrefix) + key, value);
    TYClientAddValuesForScalarKeys(keyed);
}

// One matching condition is enough to hold a calendar back. A calendar without a type is judged by
// the other conditions alone.
bool isKeptAwayFromServer(const CalCalendarRef& cal) {
    int sharing = CalCalendarGetSharingStatus(cal);
    auto type = CalCalendarCopyType(cal);
    return CalCalendarIsSubscribed(cal) || CalCalendarIsInbox(cal) ||
           CalCalendarIsNotificationsCollection(cal) || sharing == 3 || sharing == 2 ||
           (type && (*type == "caldav" || *type == "urlsubscribe")) || CalCalendarIsReadOnly(cal);
}

} // namespace

// The owners receive this object while it is still being built. That works because their
// constructors only store the reference; clientIdentifier_ is declared after them and is not yet
// constructed at this point.
CDCOCalendarDataClassOwner::CDCOCalendarDataClassOwner()
    : eventsOwner_(std::make_unique<AGEventsDataclassOwner>(*this)),
      remindersOwner_(std::make_unique<AGRemindersDataclassOwner>(*this)) {}

// Defined here because the header only forward-declares the owners, and unique_ptr needs their
// full types to delete them.
CDCOCalendarDataClassOwner::~CDCOCalendarDataClassOwner() = default;

std::vector<std::string> CDCOCalendarDataClassOwner::dataclassesOfClass() {
    return {kAccountDataclassCalendars, kAccountDataclassReminders};
}

std::vector<std::string> CDCOCalendarDataClassOwner::dataclasses() const {
    return dataclassesOfClass();
}

AGDataclassKindOwner& CDCOCalendarDataClassOwner::ownerFor(const std::string& dataclass) {
    if (dataclass == kAccountDataclassCalendars)
        return *eventsOwner_;
    // Any name other than the calendars class ends up here, so an unknown data class is treated as
    // reminders.
    return *remindersOwner_;
}

ACDDataclassOwner::Actions
CDCOCalendarDataClassOwner::actionsForAddingAccount(const ACAccountRef& account,
                                                    const std::string& dataclass) {
    return ownerFor(dataclass).actionsForAddingAccount(account);
}

ACDDataclassOwner::Actions
CDCOCalendarDataClassOwner::actionsForDeletingAccount(const ACAccountRef& account,
                                                      const std::string& dataclass) {
    return ownerFor(dataclass).actionsForDeletingAccount(account);
}

ACDDataclassOwner::Actions
CDCOCalendarDataClassOwner::actionsForEnablingDataclassOnAccount(const ACAccountRef& account,
                                                                 const std::string& dataclass) {
    return ownerFor(dataclass).actionsForEnablingDataclassOnAccount(account);
}

ACDDataclassOwner::Actions
CDCOCalendarDataClassOwner::actionsForDisablingDataclassOnAccount(const ACAccountRef& account,
                                                                  const std::string& dataclass) {
    return ownerFor(dataclass).actionsForDisablingDataclassOnAccount(account);
}

bool CDCOCalendarDataClassOwner::performAction(const ACDataclassAction& action,
                                               const ACAccountRef& account,
                                               const std::vector<ACAccountRef>& children,
                                               const std::string& dataclass) {
    return ownerFor(dataclass).performAction(action, account, children);
}

const CalDatabaseRef& CDCOCalendarDataClassOwner::calDatabase() {
    if (!calDatabase_) {
        calDatabase_ = CalDatabaseCreateWithOptions(kDatabaseOptions);
        // An identifier set before the database was open is handed over here; setClientIdentifier
        // passes on later changes itself.
        if (calDatabase_ && !clientIdentifier_.empty())
            CalDatabaseSetClientIdentifier(calDatabase_, clientIdentifier_);
    }
    return calDatabase_;
}

const ACAccountStore& CDCOCalendarDataClassOwner::accountStore() {
    if (!accountStore_)
        accountStore_.emplace();
    return *accountStore_;
}

void CDCOCalendarDataClassOwner::setClientIdentifier(const std::string& identifier) {
    if (identifier == clientIdentifier_)
        return;
    clientIdentifier_ = identifier;
    if (calDatabase_)
        CalDatabaseSetClientIdentifier(calDatabase_, identifier);
}

// The first CalDAV child stands in for the account; without one the account's own identifier is
// used. Account A1 with children M2 (another type) and C3 (CalDAV) gives the prefix followed by
// C3.
std::string CDCOCalendarDataClassOwner::_QZAccountIdentifierForAccount(
    const ACAccountRef& account, const std::vector<ACAccountRef>& children) const {
    std::string identifier = account->identifier();
    for (const auto& child : children)
        if (child && child->accountType()->identifier() == ACAccountTypeIdentifierCalDAV) {
            identifier = child->identifier();
            break;
        }
    return "com.velbin.roamkeepd-" + identifier;
}

// Changes nothing in the store: it collects the calendars the migration is to leave behind, so
// "Dropping" in the log means dropped from the merge.
std::vector<CalCalendarRef>
CDCOCalendarDataClassOwner::_cleanKeepAwayFromServerCalsInStore(const CalStoreRef& store) {
    ACLogSystem().debug("Cleaning out keep away from server calendars");
    std::vector<CalCalendarRef> kept;
    for (const auto& cal : CalStoreCopyCalendars(store)) {
        if (!isKeptAwayFromServer(cal))
            continue;
        ACLogSystem().notice("Dropping calendar \"%@\" (%@) from merge since we don't want it "
                             "going up to the server",
                             CalCalendarCopyUnlocalizedTitle(cal).value_or(""),
                             CalCalendarCopyUUID(cal).value_or(""));
        kept.push_back(cal);
    }
    return kept;
}

// Returns true only when both the migration and the save succeed. With a null source store nothing
// is moved or saved: the attempt and two zero counts are recorded and the result is false.
bool CDCOCalendarDataClassOwner::mergeEntityType(int type, const CalStoreRef& from,
                                                 const CalStoreRef& to, const CalDatabaseRef& db) {
    // The attempt is written before anything is read, so a merge that dies counting still
    // counts as attempted.
    addToStat("mergeattempt", 1);
    int64_t preSource = 0, preDest = 0, postSource = 0, postDest = 0;
    bool migrated = false;
    if (from) {
        // These counts must come before the migration, which changes what the stores hold.
        preSource = CalStoreCountCalendarItemsWithEntityType(from, type);
        preDest = CalStoreCountCalendarItemsWithEntityType(to, type);
        addToStats({{"premerge.source", preSource}, {"premerge.dest", preDest}});
        // Stays empty for reminders, so none of their calendars are held back.
        std::vector<CalCalendarRef> leave;
        if (type == kCalEntityTypeEvent)
            leave = _cleanKeepAwayFromServerCalsInStore(from);
        migrated =
            CalDatabaseMigrateCalendarsWithEntityTypeLeavingCalendars(db, type, from, to, leave);
        // A failed migration does not return yet, so the counts after it are still recorded.
        if (!migrated)
            addToStat("mergeerror.CalDatabaseMigrateCalendarsWithEntityTypeError", 1);
        postSource = CalStoreCountCalendarItemsWithEntityType(from, type);
        postDest = CalStoreCountCalendarItemsWithEntityType(to, type);
    }
    std::vector<std::pair<const char*, int64_t>> post{{"postmerge.source", postSource},
                                                      {"postmerge.dest", postDest}};
    // Compares the destination's growth with what the source held. With 10 items in the source and
    // 4 in the destination, 14 afterwards matches (14 - 4 = 10), while 13 records a countmismatch.
    if (preSource != postDest - preDest)
        post.emplace_back("countmismatch", 1);
    addToStats(post);
    if (!migrated)
        return false;
    // Reached only after a successful migration; a value in error means the save failed.
    auto error =
        CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite);
    if (error)
        ACLogSystem().error("Saving the merge failed: %@", *error);
    return !error;
}

} // namespace datebook

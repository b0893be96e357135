// Store and calendar attributes against the calendar database: read, compare, apply.
#include "calendarsync/JAVCalendarAttributes.h"
#include "calendarsync/JAVStoreAttributes.h"
#include "tests/calendarsync/StoreTestSupport.h"

namespace storetest {
namespace {

// Carries attribute records to and from stores and calendars in a calendar database, checking what
// is written, what counts as a change and what is logged. SetUp opens db_ for each test, and
// objects made by store() and calendar() stay unsaved until save() is called. A record is read
// from an object or filled by hand, altered, and applied; reading again shows whether the write
// arrived. The helpers leave names, titles and colours unset, and some tests depend on those
// nulls.
class JAVAttributesTest : public NoPairingTest {
protected:
    void SetUp() override {
        NoPairingTest::SetUp();
        db_ = CalDatabaseCreateWithOptions(6);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with an empty db_.
        ASSERT_TRUE(db_);
    }
    void save() {
        auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            db_, kCalDatabaseConflictPolicyOverwrite);
        // A null error means the save succeeded. The assertion leaves just this helper, so after a
        // failed save the test goes on, already marked as failed.
        ASSERT_FALSE(error) << error->description();
    }
    // Every call gives a new store with the same account ID, so a test with two stores has to keep
    // the references rather than look one up by that ID.
    CalStoreRef store() {
        auto s = CalDatabaseCreateStore(db_);
        CalStoreSetType(s, kCalStoreTypeCalDAV);
        CalStoreSetAccountPersistentID(s, std::string("ACCOUNT-1"));
        return s;
    }
    CalCalendarRef calendar(const CalStoreRef& s) {
        auto c = CalDatabaseCreateCalendar(db_);
        CalStoreAddCalendar(s, c);
        return c;
    }
    CalDatabaseRef db_;
};

// Type and account ID differ from what store() sets (Exchange against CalDAV, ACCOUNT-2 against
// ACCOUNT-1), so a skipped write leaves a visible difference. A field added here needs a check in
// the round-trip test too.
JAVStoreAttributes distinctStore() {
    JAVStoreAttributes a;
    a.name = "Work";
    a.defaultAlarmOffset = -900;
    a.type = kCalStoreTypeExchange;
    a.isEnabled = true;
    a.isFacebook = true;
    a.usesSelfAttendee = true;
    a.constraintsDescriptionPath = "constraints";
    a.externalID = "ext";
    a.externalModificationTag = "tag";
    a.creatorBundleID = "com.velbin.creator";
    a.creatorCodeSigningIdentity = "identity";
    a.accountPersistentID = "ACCOUNT-2";
    a.supportsSharedCalendars = true;
    a.allowsTasks = true;
    a.allowsEvents = true;
    a.allowsCalendarAddDeleteModify = true;
    a.onlyCreatorCanModify = true;
    a.snoozeAlarmRequiresDetach = true;
    a.supportsAlarmAcknowledgedDate = true;
    return a;
}

// Stringizing the field puts its name into the failure text.
#define EXPECT_SAME_FIELD(a, b, field) EXPECT_EQ((a).field, (b).field) << #field

TEST_F(JAVAttributesTest, EveryStorePropertyIsWrittenAndReadBackThroughItsOwnPair) {
    auto s = store();
    save();
    const JAVStoreAttributes want = distinctStore();
    EXPECT_TRUE(want.applyToStore(s, db_));
    save();
    CalDatabaseReset(db_);
    // The search uses the new account ID, so it finds the store only if applyToStore replaced
    // ACCOUNT-1 with ACCOUNT-2 and the save kept it.
    auto reread = CalDatabaseCopyStoreWithPersistentID(db_, "ACCOUNT-2");
    ASSERT_TRUE(reread);
    auto got = JAVStoreAttributes::initWithStore(reread);
    // Pointers to members let one loop check many fields, but a list holds a single type, hence
    // one loop for strings, another for flags and separate checks for the rest. Smart pointers
    // have no ->* operator, which is why got.get() appears.
    for (std::optional<std::string> JAVStoreAttributes::*field :
         {&JAVStoreAttributes::name, &JAVStoreAttributes::constraintsDescriptionPath,
          &JAVStoreAttributes::externalID, &JAVStoreAttributes::externalModificationTag,
          &JAVStoreAttributes::creatorBundleID, &JAVStoreAttributes::creatorCodeSigningIdentity,
          &JAVStoreAttributes::accountPersistentID})
        EXPECT_EQ(got.get()->*field, want.*field);
    for (bool JAVStoreAttributes::*field :
         {&JAVStoreAttributes::isEnabled, &JAVStoreAttributes::isFacebook,
          &JAVStoreAttributes::usesSelfAttendee, &JAVStoreAttributes::supportsSharedCalendars,
          &JAVStoreAttributes::allowsTasks, &JAVStoreAttributes::allowsEvents,
          &JAVStoreAttributes::allowsCalendarAddDeleteModify,
          &JAVStoreAttributes::onlyCreatorCanModify, &JAVStoreAttributes::snoozeAlarmRequiresDetach,
          &JAVStoreAttributes::supportsAlarmAcknowledgedDate})
        EXPECT_EQ(got.get()->*field, want.*field);
    EXPECT_SAME_FIELD(*got, want, defaultAlarmOffset);
    EXPECT_SAME_FIELD(*got, want, type);
    // Checked both ways, so a reader that returned a constant would fail one of the two.
    EXPECT_FALSE(got->isLocalStore);
    EXPECT_TRUE(JAVStoreAttributes::initWithStore(CalDatabaseCopyLocalStore(db_))->isLocalStore);
    EXPECT_EQ(JAVStoreAttributes::initWithStore(nullptr), nullptr);
}

TEST_F(JAVAttributesTest, AStoreEqualInEveryFieldIsUntouchedWithOnlyTheTwoConfigurationLines) {
    auto s = store();
    distinctStore().applyToStore(s, db_);
    save();
    // The record is read from s after the first apply, so both agree and the second apply has
    // nothing to write. The log is cleared because the first apply left its own lines there.
    auto same = JAVStoreAttributes::initWithStore(s);
    log_.clear();
    EXPECT_FALSE(same->applyToStore(s, db_));
    ASSERT_EQ(log_.lines().size(), 2u);
    EXPECT_EQ(log_.lines()[0].message,
              "Starting configuration of store with persistent ID: [ACCOUNT-2].");
    EXPECT_EQ(log_.lines()[1].message,
              "Completed configuration of store with persistent ID: [ACCOUNT-2].");
    // A null store or a null database is accepted and reported as no change.
    EXPECT_FALSE(same->applyToStore(nullptr, db_));
    EXPECT_FALSE(same->applyToStore(s, nullptr));
}

TEST_F(JAVAttributesTest, StoreChangesAreLoggedInTheirOwnWords) {
    auto s = store();
    save();
    auto a = JAVStoreAttributes::initWithStore(s);
    a->name = std::string(); // null in the database, empty in the record: a change
    // Flipping the current value guarantees a change whatever the default is. The log checks do
    // fix two defaults, enabled YES and isFacebook NO, while the allowsTasks check stops at the
    // bracket and leaves its default open.
    a->isEnabled = !a->isEnabled;
    a->isFacebook = !a->isFacebook;
    a->allowsTasks = !a->allowsTasks;
    a->defaultAlarmOffset = 300;
    EXPECT_TRUE(a->applyToStore(s, db_));
    // The empty name has to be stored as an empty string; turning it into null would lose the very
    // change that is logged below.
    EXPECT_EQ(CalStoreCopyName(s), std::string());
    EXPECT_EQ(log_.count("Store's 'name' has changed from [(null)] to [].  Store's persistent "
                         "ID: [ACCOUNT-1]"),
              1u);
    EXPECT_EQ(log_.count("Store's 'enabled' property has changed from [YES] to [NO]."), 1u);
    EXPECT_EQ(log_.count("Store's 'isFacebook' property has changed from [NO] to [YES]."), 1u);
    EXPECT_EQ(log_.count("Store's 'allowsTasks' property has changed from ["), 1u);
    EXPECT_EQ(log_.count("Store's 'defaultAlarmOffset' property has changed from [(null)] to "
                         "[300]."),
              1u);

    auto fresh = store();
    auto nulls = JAVStoreAttributes::initWithStore(fresh);
    ASSERT_FALSE(nulls->name);
    log_.clear();
    EXPECT_FALSE(nulls->applyToStore(fresh, db_)) << "null against null is no change";
    EXPECT_EQ(log_.count("Store's 'name'"), 0u);
}

TEST_F(JAVAttributesTest, EveryCalendarPropertyIsWrittenAndReadBackThroughItsOwnPair) {
    auto c = calendar(store());
    save();
    JAVCalendarAttributes want;
    using A = JAVCalendarAttributes;
    // Strings are numbered in list order, from value-1 for UUID to value-24 for
    // ownerIdentityLastName. No two fields share a value, so a getter or setter tied to the wrong
    // column gives a mismatch.
    int n = 0;
    const std::vector<std::optional<std::string> A::*> strings = {&A::UUID,
                                                                  &A::title,
                                                                  &A::symbolicColorName,
                                                                  &A::colorString,
                                                                  &A::sharedOwnerName,
                                                                  &A::sharedOwnerAddress,
                                                                  &A::publishedURL,
                                                                  &A::externalID,
                                                                  &A::externalIdentificationTag,
                                                                  &A::syncToken,
                                                                  &A::externalModificationTag,
                                                                  &A::notes,
                                                                  &A::subCalAccountID,
                                                                  &A::pushKey,
                                                                  &A::selfIdentityDisplayName,
                                                                  &A::selfIdentityEmail,
                                                                  &A::selfIdentityAddress,
                                                                  &A::selfIdentityFirstName,
                                                                  &A::selfIdentityLastName,
                                                                  &A::ownerIdentityDisplayName,
                                                                  &A::ownerIdentityEmail,
                                                                  &A::ownerIdentityAddress,
                                                                  &A::ownerIdentityFirstName,
                                                                  &A::ownerIdentityLastName};
    for (auto field : strings)
        want.*field = "value-" + std::to_string(++n);
    std::vector<bool A::*> flags = {&A::isReadonly,
                                    &A::isHidden,
                                    &A::isImmutable,
                                    &A::isInbox,
                                    &A::isNotificationsCollection,
                                    &A::isSharingInvitation,
                                    &A::isSubscribed,
                                    &A::isHolidyCalendar,
                                    &A::isFamilyCalendar,
                                    &A::isIgnoringEventAlerts,
                                    &A::isIgnoringSharedCalendarNotifications,
                                    &A::isSchedulingProhibited,
                                    &A::isDefaultCalendarForStore,
                                    &A::canBePublished,
                                    &A::canBeShared,
                                    &A::isPublished,
                                    &A::hasBeenAlerted};
    std::vector<int32_t A::*> numbers = {&A::displayOrder, &A::sharingStatus,
                                         &A::sharingInvitationResponse, &A::invitationStatus};
    // One flag at a time, so a setter that writes its neighbour's column shows.
    for (size_t on = 0; on < flags.size(); ++on) {
        SCOPED_TRACE(on);
        for (size_t i = 0; i < flags.size(); ++i)
            want.*flags[i] = i == on;
        // Round 0 gives 10, 20, 30 and 40; round 16 gives 26, 36, 46 and 56. The numbers differ
        // inside a round, which catches swapped fields, and from one round to the next, which
        // catches a stale value.
        for (size_t i = 0; i < numbers.size(); ++i)
            want.*numbers[i] = int32_t(10 * (i + 1) + on);
        want.supportedEntityTypes = 3;
        want.digest = platform::Data{1, 2, uint8_t(on)};
        want.externalRepresentation = platform::Data{9, uint8_t(on)};
        want.applyToCalendar(c, db_);
        save();
        auto got = JAVCalendarAttributes::initWithCalendar(c);
        for (size_t i = 0; i < flags.size(); ++i)
            EXPECT_EQ(got.get()->*flags[i], want.*flags[i]) << "flag " << i;
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(got.get()->*numbers[i], want.*numbers[i]) << "number " << i;
        EXPECT_EQ(got->digest, want.digest);
        EXPECT_EQ(got->externalRepresentation, want.externalRepresentation);
        for (size_t i = 0; i < strings.size(); ++i)
            EXPECT_EQ(got.get()->*strings[i], want.*strings[i]) << "string " << i;
        // Once applied and saved, the record must compare equal to the calendar, so a compared
        // field that changes form on its way through the database would show here.
        EXPECT_FALSE(want.didCalendarChange(c));
    }
    EXPECT_EQ(CalDatabaseCopyCalendarWithUUID(db_, *want.UUID), c);
}

TEST_F(JAVAttributesTest, WhatMakesACalendarCountAsChanged) {
    auto c = calendar(store());
    CalCalendarSetTitle(c, std::string("Home"));
    // Without a stored colour even an unedited record counts as changed, so one is set to give the
    // cases a base that compares equal.
    CalCalendarSetColorString(c, std::string("#FF2968"));
    save();
    auto base = JAVCalendarAttributes::initWithCalendar(c);
    // Both kinds have to be supported at the start, or a case that narrows the value to 1 or 2
    // might change nothing.
    ASSERT_EQ(base->supportedEntityTypes, 3) << "events and tasks";
    EXPECT_FALSE(base->didCalendarChange(c));
    EXPECT_EQ(log_.count("No changes for calendar with title Home"), 1u);

    struct Case {
        const char* name;
        std::function<void(JAVCalendarAttributes&)> edit;
        bool changed;
    };
    // Sync token, external tags and UUID may differ without the calendar counting as changed; the
    // other cases do count.
    const Case cases[] = {
        {"sync token only", [](auto& a) { a.syncToken = "new"; }, false},
        {"external tags only",
         [](auto& a) {
             a.externalModificationTag = "m";
             a.externalIdentificationTag = "i";
         },
         false},
        {"UUID only", [](auto& a) { a.UUID = "OTHER"; }, false},
        {"title", [](auto& a) { a.title = "Away"; }, true},
        {"title null", [](auto& a) { a.title.reset(); }, true},
        {"hidden", [](auto& a) { a.isHidden = !a.isHidden; }, true},
        {"display order", [](auto& a) { a.displayOrder += 1; }, true},
        {"events only", [](auto& a) { a.supportedEntityTypes = 1; }, true},
        {"tasks only", [](auto& a) { a.supportedEntityTypes = 2; }, true},
        {"digest", [](auto& a) { a.digest = platform::Data{1}; }, true},
        {"owner address", [](auto& a) { a.ownerIdentityAddress = "mailto:o@x"; }, true},
    };
    for (const Case& c2 : cases) {
        SCOPED_TRACE(c2.name);
        // Each case edits a fresh copy and nothing is applied to c, so one edit can't influence
        // the next case.
        JAVCalendarAttributes a = *base;
        c2.edit(a);
        EXPECT_EQ(a.didCalendarChange(c), c2.changed);
    }
    EXPECT_TRUE(base->didCalendarChange(nullptr));
}

TEST_F(JAVAttributesTest, ColorStringIsComparedAgainstTheStoredNotTheDisplayForm) {
    auto c = calendar(store());
    save();
    auto a = JAVCalendarAttributes::initWithCalendar(c);
    // The calendar has no colour, yet the record read from it does. The untouched record therefore
    // differs from its own source.
    ASSERT_TRUE(a->colorString) << "the display form has a default";
    EXPECT_TRUE(a->didCalendarChange(c)) << "the calendar stores none";
    EXPECT_EQ(log_.count("property colorString are different"), 1u);
}

TEST_F(JAVAttributesTest, ApplyingANullTitleWritesANullTitle) {
    auto c = calendar(store());
    CalCalendarSetTitle(c, std::string("Old"));
    save();
    auto a = JAVCalendarAttributes::initWithCalendar(c);
    a->title.reset();
    a->applyToCalendar(c, db_);
    save();
    // The cleared title must replace Old with null; neither keeping the old title nor storing an
    // empty string passes.
    EXPECT_EQ(CalCalendarCopyUnlocalizedTitle(c), std::nullopt);
    a->applyToCalendar(nullptr, db_);
    EXPECT_EQ(JAVCalendarAttributes::initWithCalendar(nullptr), nullptr);
}

} // namespace
} // namespace storetest

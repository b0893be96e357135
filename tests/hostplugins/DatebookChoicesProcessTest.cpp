// What the calendar owner offers and whether each action succeeds, by account type, through
// the accounts host that loaded it.
#include "platform/accounts/AccountConstants.h"
#include "tests/hostplugins/DatebookFixture.h"

namespace {

using namespace hostpluginstest;
using namespace platform::accounts;
using platform::Array;
using platform::Value;

constexpr const char* kCal = kAccountDataclassCalendars;
constexpr const char* kRem = kAccountDataclassReminders;

struct Offer {
    const char* change;
    const char* account;
    const char* dataclass;
    Value expected;
};

class DatebookChoicesProcessTest : public DatebookFixture {
protected:
    void expectOffers(const std::vector<Offer>& offers) {
        for (const auto& o : offers)
            EXPECT_EQ(offered(o.change, o.account, o.dataclass), o.expected)
                << o.change << " " << o.account << " " << o.dataclass;
    }

    // An event and a task in the local store, and in the cloud account's store when asked.
    void fill(bool cloudStore) {
        auto db = open();
        auto local = CalDatabaseCopyLocalStore(db);
        addCalendar(db, local, "Home", 0, 1, 1);
        if (cloudStore) {
            auto cloud = CalDatabaseCreateStore(db);
            CalStoreSetExternalID(cloud, std::string("cloud"));
            addCalendar(db, cloud, "Cloud", 0, 1, 1);
        }
        save(db);
    }
};

TEST_F(DatebookChoicesProcessTest, TheChoicesFollowTheAccountTypeAndWhatTheStoresHold) {
    const Array one{action(1)};
    const Array keepOrReplace{action(4), action(6, true), action(0)};
    const Array merge{action(5), action(0)};
    const Array remove{action(3, true)};
    const Array removeOrKeep{action(3, true), action(0)};
    const Array removeKeepLocally{action(3, true), action(2), action(0)};

    SCOPED_TRACE("empty stores");
    const std::vector<Offer> empty = {
        {"adding", "exchange", kCal, one},     {"enabling", "exchange", kRem, one},
        {"adding", "cloud", kCal, one},        {"adding", "cloud", kRem, one},
        {"adding", "fb", kCal, one},           {"adding", "sub", kCal, one},
        {"adding", "gmail", kRem, kNone},      {"adding", "fb", kRem, kNone},
        {"adding", "other", kCal, kNone},      {"deleting", "cloud", kCal, remove},
        {"disabling", "cloud", kRem, remove},  {"deleting", "exchange", kCal, removeOrKeep},
        {"deleting", "holiday", kCal, remove}, {"deleting", "holiday", kRem, kNone},
        {"deleting", "gmail", kRem, kNone},    {"deleting", "other", kRem, kNone},
    };
    expectOffers(empty);

    fill(true);
    SCOPED_TRACE("the local and cloud stores hold an event and a task");
    const std::vector<Offer> full = {
        {"adding", "exchange", kCal, keepOrReplace},
        {"enabling", "hotmail", kRem, keepOrReplace},
        {"adding", "gmail", kCal, keepOrReplace},
        {"adding", "yahoo", kRem, keepOrReplace},
        {"adding", "caldav", kCal, keepOrReplace},
        {"adding", "cloud", kCal, merge},
        {"enabling", "cloud", kRem, merge},
        {"adding", "fb", kCal, one},
        {"adding", "holiday", kCal, one},
        {"adding", "gmail", kRem, kNone},
        {"adding", "sub", kRem, kNone},
        {"adding", "other", kCal, kNone},
        {"deleting", "cloud", kCal, removeKeepLocally},
        {"disabling", "cloud", kRem, removeKeepLocally},
        {"deleting", "yahoo", kRem, removeOrKeep},
        {"disabling", "fb", kCal, remove},
        {"deleting", "gmail", kRem, kNone},
    };
    expectOffers(full);
}

TEST_F(DatebookChoicesProcessTest, EachActionSucceedsOnlyForTheAccountTypesThatHaveIt) {
    fill(false);
    struct Case {
        const char* account;
        int type;
        const char* dataclass;
        Array children;
        bool succeeds;
    };
    const Case cases[] = {
        {"other", 1, kCal, {}, false},
        {"sub", 1, kCal, {}, false},
        {"holiday", 3, kCal, {}, false},
        {"gmail", 1, kRem, {}, false},
        {"caldav", 0, kCal, {}, false},
        {"caldav", 5, kCal, {}, false},
        {"exchange", 2, kCal, {}, false},
        {"fb", 6, kCal, {"fb-caldav"}, false},
        // Nothing to find yet.
        {"cloud", 3, kCal, {}, false},
        {"cloud", 2, kRem, {}, false},
        {"exchange", 3, kCal, {}, false},
        {"fb", 3, kCal, {"fb-caldav"}, false},
        // No account of it syncs the data class.
        {"fb", 1, kCal, {}, false},
        {"yahoo", 1, kCal, {}, false},

        {"exchange", 4, kCal, {}, true},
        {"exchange", 1, kRem, {}, true},
        {"caldav", 6, kCal, {}, true},
        {"yahoo", 4, kCal, {"yahoo-sub"}, true},
        {"fb", 1, kCal, {"fb-caldav"}, true},
        {"fb", 3, kCal, {"fb-caldav"}, true},
        {"cloud", 1, kRem, {}, true},
        {"cloud", 5, kCal, {}, true},
        {"cloud", 2, kCal, {}, true},
        {"cloud", 3, kRem, {}, true},
        {"exchange", 3, kCal, {}, true},
        {"hotmail", 1, kRem, {}, true},
        {"gmail", 6, kCal, {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(perform(c.type, c.account, c.children, c.dataclass), c.succeeds)
            << c.account << " " << c.type << " " << c.dataclass;
}

} // namespace

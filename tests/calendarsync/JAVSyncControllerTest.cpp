// The sync controller over a real event store: what a session carries, its time-out, the
// learned rates, the fault count and its back-off, and the outer update session of a
// receiving session closed however that session ends.
#include "calendarsync/JAVSyncBundle/Models/JAVSyncController.h"

#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/calendarsync/OutgoingTestSupport.h"

#include <cmath>
#include <future>

namespace storetest {
namespace {

using platform::Dictionary;
using platform::Error;
using platform::kz::KZSession;

// Runs one controller on the environment and store that OutgoingTest provides. Tests start and end
// sessions by calling the controller directly, so no phone or running service takes part.
class JAVSyncControllerTest : public OutgoingTest {
protected:
    void SetUp() override {
        OutgoingTest::SetUp();
        // Marks the phone as already heard from. The receiving-session test puts this back to 0 to
        // see the end of a session set it to 1.
        tiny()->setIntegerValue(1, JAVSyncCoordinator::kHeardFromPhoneKey);
        controller_ = JAVSyncController::initWithEnvironment(environment_, store_);
        environment_->setSyncController(controller_);
    }
    void TearDown() override {
        // The environment lets go of the controller first, then the fixture does, and both happen
        // before the base class takes down the store the controller was built on.
        environment_->setSyncController(nullptr);
        controller_.reset();
        OutgoingTest::TearDown();
    }
    std::shared_ptr<JAVTinyStore> tiny() { return environment_->tinyStore(); }
    // The default of -1 keeps a count that was never stored apart from a stored 0, so a test
    // expecting 0 fails if nothing was written.
    int faults() { return tiny()->getIntegerValueForKey(JAVSyncController::kFaultCountKey, -1); }
    // Waits for work that endSession or a completion leaves on the store's queue: the queue is
    // flushed first, then a block that runs once the database is idle releases the caller. With an
    // update session still open that block does not run and this call hangs. Capturing the promise
    // by reference is sound because the function does not return before the block has set it.
    void settle() {
        store_->_flushQueue();
        std::promise<void> idle;
        store_->performBlockWhenDatabaseNotInUse([&](double) { idle.set_value(); });
        idle.get_future().wait();
    }
    // Another client's store, calendar and event: something to send.
    void otherClientWrites() {
        addEvent(addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL"), "ev");
        saveOther();
    }
    // The second argument makes this a sending session; the receiving tests pass false there.
    std::shared_ptr<KZSession> sending(bool reset = false) {
        return std::make_shared<KZSession>("S-1", true, reset);
    }
    // Drops the error, since the tests judge a declined session by the false result, the log and
    // the fault count.
    bool start(const std::shared_ptr<KZSession>& session) {
        Error error;
        return controller_->startSession(*service_, session, &error);
    }
    // Moves the wall clock on from its present reading. The session's elapsed time, and so the
    // learned rate, follows from this. The cast cuts the step to whole ticks of the system clock.
    void advanceWall(double seconds) {
        auto now = platform::Clock::wallNow();
        clock_->setWallNow(now + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::duration<double>(seconds)));
    }
    // Gives -1 both when no retry is registered and when its criteria hold no delay. Every lower
    // bound the tests check is positive, so either case fails them.
    int64_t retryDelay() {
        auto activity = controller_->retryActivity();
        if (!activity)
            return -1;
        return platform::getOr<int64_t>(activity->copyCriteria(), platform::svcmgr::kActivityDelay,
                                        -1);
    }

    std::shared_ptr<JAVSyncController> controller_;
    // Never resumed: its current session stays none.
    std::shared_ptr<platform::kz::KZService> service_ =
        platform::kz::KZService::initWithService(JAVSyncController::kService, 0, false);
};

TEST(JAVSyncControllerSizing, TheTimeOutComesFromTheRateWithinItsBounds) {
    struct Row {
        int64_t changes;
        double rate, expected;
    };
    // With bounds of 600 and 3000 s, 100 changes at 1.0 a second fall below the floor and give
    // 600, while 5000 go over the ceiling and give 3000. A rate of 0 cannot be divided by and
    // takes the ceiling. The last row lies between the bounds: 1000 changes get 1200 s, which is
    // 200 more than the rate alone asks for.
    constexpr Row rows[] = {{100, 1.0, 600}, {5000, 1.0, 3000}, {100, 0, 3000}, {1000, 1.0, 1200}};
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(JAVSyncController::sessionTimeout(r.changes, r.rate, 600, 3000), r.expected)
            << r.changes << " at " << r.rate;
}

TEST(JAVSyncControllerSizing, TheLearnedRateIsSmoothedAndBounded) {
    // Fifty changes in 0.1 s are 500 a second, yet the estimate goes from 1.0 to 40 and no
    // further, so one quick session cannot shrink later time-outs without limit.
    EXPECT_DOUBLE_EQ(JAVSyncController::learnedRate(1.0, 50, 0.1), 40);
    // Three changes in 3 s match the old rate of 1.0, so the estimate stays where it was.
    EXPECT_DOUBLE_EQ(JAVSyncController::learnedRate(1.0, 3, 3), 1.0);
    // Nothing sent on top of an old rate of 0 still yields 0.02, which keeps the estimate above
    // zero.
    EXPECT_DOUBLE_EQ(JAVSyncController::learnedRate(0, 0, 10), 0.02);
    EXPECT_DOUBLE_EQ(JAVSyncController::learnedRate(1.0, 1, 0), 1.0) << "no time counts as 1 s";
}

TEST(JAVSyncControllerSizing, TheRetryDelayDoublesPerFaultUpToItsCap) {
    struct Row {
        int64_t faults;
        double low, high;
    };
    // The delay is 10 s doubled per further fault, spread by a fifth either way: fault 1 gives 8
    // to 12, fault 2 gives 16 to 24, fault 3 gives 32 to 48. Fault 11 would give 10240 s and is
    // held at 5400, hence 4320 to 6480. Counts of 70 and INT32_MAX check that the doubling neither
    // overflows nor wraps back to a short delay.
    constexpr Row rows[] = {{1, 8, 12},       {2, 16, 24},      {3, 32, 48},
                            {11, 4320, 6480}, {12, 4320, 6480}, {70, 4320, 6480},
                            {INT32_MAX, 4320, 6480}};
    // UINT32_MAX over 2 to the 32nd is the largest fraction below 1 that a 32-bit draw divided
    // this way can give.
    const double almostOne = double(UINT32_MAX) / 4294967296.0;
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(JAVSyncController::nextDelay(r.faults, 0), r.low) << r.faults;
        double high = JAVSyncController::nextDelay(r.faults, almostOne);
        // The upper end is exclusive: the largest draw must stay under it but come within a
        // thousandth, so for one fault between 11.988 and 12.
        EXPECT_LT(high, r.high) << r.faults;
        EXPECT_GT(high, r.high * 0.999) << r.faults;
    }
}

TEST_F(JAVSyncControllerTest, ADeltaWithNothingToSendIsDeclined) {
    otherClientWrites();
    // Fetches and completes the pending changes by hand, which moves the cursor past the other
    // client's writes and leaves the session below with an empty change set.
    auto first = controller_->eventStore()->changeObserver()->fetchChanges();
    first->completion();
    settle();
    int cursor = store_->changeObserver()->lastSequenceNumber();
    EXPECT_FALSE(start(sending()));
    EXPECT_EQ(log_.count("Change set was empty, not starting a sync session."), 1u);
    // Settles again before comparing, so that a cursor move still queued by the declined session
    // would show up.
    settle();
    EXPECT_EQ(store_->changeObserver()->lastSequenceNumber(), cursor);
}

TEST_F(JAVSyncControllerTest, ASendingDeltaIsSizedAndItsSuccessMovesTheCursorAndLearnsTheRate) {
    otherClientWrites();
    int before = store_->changeObserver()->lastSequenceNumber();
    auto session = sending();
    ASSERT_TRUE(start(session));
    // The few changes written here, at the starting rate of 1.0 a second, need far less than the
    // minimum, so both time-outs sit at the floor of 600 s.
    EXPECT_DOUBLE_EQ(session->fullSessionTimeout(), 600);
    EXPECT_DOUBLE_EQ(session->perMessageTimeout(), 600);
    // A sending session carries its encodings as an array with ICS first; a receiving one carries
    // a plain string, as a later test checks.
    auto encoding = session->sessionMetadata().at("encoding");
    ASSERT_TRUE(encoding.isArray());
    EXPECT_EQ(encoding.asArray().at(0).asString(), "ICS");
    ASSERT_TRUE(session->delegate());
    auto delegate = std::dynamic_pointer_cast<JAVSyncSession>(session->delegate());
    // Taken while the session is open, because the expected rate below is worked out from it and
    // ending the session clears its delegate.
    int64_t count = delegate->changeCount();
    ASSERT_GT(count, 0);

    // Plants three faults, so the 0 checked afterwards must come from the success and not from the
    // starting state.
    tiny()->setIntegerValue(3, JAVSyncController::kFaultCountKey);
    advanceWall(0.1);
    controller_->endSession(session, std::nullopt);
    settle();
    EXPECT_NE(store_->changeObserver()->lastSequenceNumber(), before);
    EXPECT_EQ(faults(), 0);
    // Uses the same function as the controller, with the starting rate, the session's own count
    // and the 0.1 s put on the clock. The comparison allows 1e-3 because the controller gets its
    // elapsed time from clock readings.
    double expected = JAVSyncController::learnedRate(1.0, count, 0.1);
    EXPECT_NEAR(controller_->deltaRateEstimate(), expected, 1e-3);
    EXPECT_NEAR(tiny()->getDoubleValueForKey(JAVSyncController::kDeltaRateKey, 0), expected, 1e-3);
    // The full-sync rate is kept apart from the delta rate, so a delta session must leave it at
    // 1.0.
    EXPECT_DOUBLE_EQ(controller_->fullRateEstimate(), 1.0);
    EXPECT_FALSE(session->delegate());
}

TEST_F(JAVSyncControllerTest, ATimedOutSessionLowersTheRateCountsAFaultAndSchedulesARetry) {
    otherClientWrites();
    int before = store_->changeObserver()->lastSequenceNumber();
    auto session = sending();
    ASSERT_TRUE(start(session));
    auto delegate = std::dynamic_pointer_cast<JAVSyncSession>(session->delegate());
    // Sets the count by hand, so the lowered rate does not depend on how many records the other
    // client's write produced.
    delegate->setChangeCount(120);
    // Code 2007 in this domain is the one the controller takes as a time-out, which lowers the
    // rate as well as counting a fault.
    controller_->endSession(session, Error("KZErrorDomain", 2007));
    settle();
    EXPECT_DOUBLE_EQ(controller_->deltaRateEstimate(), 0.1);
    EXPECT_DOUBLE_EQ(tiny()->getDoubleValueForKey(JAVSyncController::kDeltaRateKey, 0), 0.1);
    EXPECT_EQ(faults(), 1);
    // The cursor has to stay where it was, or the retry would find nothing to send and the changes
    // would be lost to the phone.
    EXPECT_EQ(store_->changeObserver()->lastSequenceNumber(), before) << "completion dropped";
    auto activity = controller_->retryActivity();
    ASSERT_TRUE(activity);
    auto criteria = activity->copyCriteria();
    // The first fault gives a delay from 8 up to but not including 12 s, and the criteria hold
    // whole seconds, so 11 is the largest value possible.
    EXPECT_GE(retryDelay(), 8);
    EXPECT_LE(retryDelay(), 11);
    EXPECT_EQ(platform::getOr<std::string>(criteria, platform::svcmgr::kActivityPriority, ""),
              platform::svcmgr::kActivityPriorityUtility);
    EXPECT_TRUE(platform::getOr<bool>(criteria, platform::svcmgr::kActivityAllowBattery, false));
    EXPECT_EQ(platform::getOr<int64_t>(criteria, platform::svcmgr::kActivityGracePeriod, 0), 10);
}

// The observer's time-out marker: a database busy past the fetch's time-out declines the
// session, counts a fault and registers the retry.
TEST_F(JAVSyncControllerTest, ADatabaseBusyPastTheFetchTimeoutDeclinesAndRetries) {
    otherClientWrites();
    store_->beginUpdates(false); // the idle queue waits for its end: no fetch runs
    // Counted before the session starts, so that one more timed waiter means the fetch has begun
    // to wait.
    const size_t waiting = clock_->timedWaiters();
    auto session = sending();
    // Needs its own thread, since startSession blocks in the fetch until this thread moves the
    // clock. Advancing before the waiter is registered would leave it waiting for a time-out
    // counted from the later reading.
    auto started = std::async(std::launch::async, [&] { return start(session); });
    clock_->waitForTimedWaiters(waiting + 1);
    clock_->advance(std::chrono::seconds(int64_t(JAVChangeObserver::kFetchTimeout) + 1));
    EXPECT_FALSE(started.get());
    // Has to come before settle, which waits for an idle database and would hang while this update
    // session is open.
    store_->endUpdates();
    settle();
    EXPECT_EQ(log_.count("Timed out waiting for local database. Will schedule retry."), 1u);
    EXPECT_EQ(faults(), 1);
    EXPECT_TRUE(controller_->retryActivity());
}

TEST_F(JAVSyncControllerTest, TheErrorCodeDecidesWhetherAFaultIsCounted) {
    struct Row {
        std::optional<int64_t> code;
        int faults;
        const char* line;
    };
    // A cancelled session and a lost collision are logged but cost no fault, an ordinary error
    // such as 5 costs one, and the row without a code is a clean finish.
    const Row rows[] = {{-128, 0, "UserCancelled error"},
                        {2023, 0, "LostCollisionTest error"},
                        {5, 1, "There was a sync error"},
                        {std::nullopt, 0, "Send complete with error: None"}};
    for (const auto& r : rows) {
        tiny()->setIntegerValue(0, JAVSyncController::kFaultCountKey);
        // Writes again for each row, because the session is declined when there is nothing to
        // send.
        otherClientWrites();
        auto session = sending();
        ASSERT_TRUE(start(session));
        std::optional<Error> error;
        if (r.code)
            error = Error("KZErrorDomain", *r.code);
        // Cleared after the start, so the line counted below can only come from ending the
        // session.
        log_.clear();
        controller_->endSession(session, error);
        EXPECT_EQ(faults(), r.faults) << r.line;
        EXPECT_EQ(log_.count(r.line), 1u) << r.line;
    }
}

TEST_F(JAVSyncControllerTest, FaultsBackOffAndTheRetryNotificationAsksForADelta) {
    struct Row {
        int faults;
        int64_t low, high;
    };
    constexpr Row rows[] = {{1, 8, 11}, {2, 16, 23}, {3, 32, 47}, {11, 4320, 6479},
                            {70, 4320, 6479}};
    for (const auto& r : rows) {
        // Seeds one fault fewer than the row names, and the bump brings it to the row's count. The
        // bounds are those of nextDelay in whole seconds, so 48 exclusive becomes 47.
        tiny()->setIntegerValue(r.faults - 1, JAVSyncController::kFaultCountKey);
        controller_->bumpFaultsAndScheduleRetry();
        EXPECT_EQ(faults(), r.faults);
        EXPECT_GE(retryDelay(), r.low) << r.faults;
        EXPECT_LE(retryDelay(), r.high) << r.faults;
    }
    std::atomic<int> deltas{0};
    auto& centre = platform::notify::NotificationCenter::defaultCenter();
    auto token = centre.addObserver(JAVDatabaseChangedExternallyNotification,
                                    [&](const Dictionary&) { ++deltas; });
    // The last row left 70 faults stored, so this post finds a reason to retry and asks for a
    // delta by posting the database-changed notification.
    centre.post(JAVSyncController::kRetrySyncNotification);
    EXPECT_EQ(deltas, 1);
    tiny()->setIntegerValue(0, JAVSyncController::kFaultCountKey);
    centre.post(JAVSyncController::kRetrySyncNotification);
    EXPECT_EQ(deltas, 1) << "no faults, no retry";
    // The observer's block refers to a local counter, so it must be removed before the test
    // returns or a later post would write to a dead variable.
    centre.removeObserver(token);
}

TEST_F(JAVSyncControllerTest, NightlyWithFaultsIsIgnoredAndAReunionPastTheLimitIsAFullSync) {
    tiny()->setIntegerValue(1, JAVSyncController::kFaultCountKey);
    controller_->changeObserverDidObserveNightlySync(*store_->changeObserver());
    EXPECT_FALSE(controller_->isNightlySync());
    EXPECT_EQ(log_.count("Nightly sync requested but we have faults. Ignoring request."), 1u);

    std::atomic<int> deltas{0};
    auto& centre = platform::notify::NotificationCenter::defaultCenter();
    auto token = centre.addObserver(JAVDatabaseChangedExternallyNotification,
                                    [&](const Dictionary&) { ++deltas; });
    // Nine faults still allow a delta and the tenth turns the reunion into a full sync. The delta
    // counter therefore stops at 1 and the log shows the forced full sync instead.
    tiny()->setIntegerValue(9, JAVSyncController::kFaultCountKey);
    controller_->setNeedsReunionSync();
    EXPECT_EQ(deltas, 1);
    tiny()->setIntegerValue(10, JAVSyncController::kFaultCountKey);
    controller_->setNeedsReunionSync();
    EXPECT_EQ(deltas, 1);
    EXPECT_EQ(log_.count("Reunion sync with faults- Forcing full sync"), 1u);
    EXPECT_EQ(log_.count("Enqueueing a full sync"), 1u);
    centre.removeObserver(token);
}

TEST_F(JAVSyncControllerTest, AReceivingSessionHoldsTheOuterUpdateSessionUntilItEnds) {
    // Starts as if no phone had been heard from, so the 1 read at the end comes from this session,
    // even though it ends with an error.
    tiny()->setIntegerValue(0, JAVSyncController::kHeardFromPhoneKey);
    auto receiving = std::make_shared<KZSession>("R-1", false, false);
    ASSERT_TRUE(start(receiving));
    // Starting a receiving session opens one outer update session on the store, so the updates
    // made for single records nest inside it.
    EXPECT_EQ(store_->updateCount(), 1);
    EXPECT_EQ(platform::getOr<std::string>(receiving->sessionMetadata(), "encoding", ""), "ICS");
    controller_->endSession(receiving, Error("KZErrorDomain", 5));
    EXPECT_EQ(store_->updateCount(), 0) << "an error still ends the outer update session";
    EXPECT_EQ(tiny()->getIntegerValueForKey(JAVSyncController::kHeardFromPhoneKey, 0), 1);
    EXPECT_EQ(tiny()->getIntegerValueForKey(JAVSyncController::kMigrationSyncCountKey, 0), 1);
}

TEST_F(JAVSyncControllerTest, TheOuterUpdateSessionIsClosedWhenTheServiceNoLongerHoldsTheSession) {
    auto receiving = std::make_shared<KZSession>("R-1", false, false);
    ASSERT_TRUE(start(receiving));
    // Goes through the service callback and not endSession. The service was never resumed and
    // holds no current session, so the controller must close the updates from its own record of
    // the session.
    controller_->sessionEnded(*service_, receiving, std::nullopt);
    EXPECT_EQ(store_->updateCount(), 0);
    EXPECT_EQ(log_.count("service.currentSession is nil, clearing user session."), 1u);

    ASSERT_TRUE(start(std::make_shared<KZSession>("R-2", false, false)));
    // R-3 starts with R-2 still open. A count of 2 would mean R-2's updates were left open, and
    // nothing would close them later.
    ASSERT_TRUE(start(std::make_shared<KZSession>("R-3", false, false)));
    EXPECT_EQ(store_->updateCount(), 1) << "a replaced session's updates are closed";
}

TEST_F(JAVSyncControllerTest, RecordsOfNoKnownClassAreDropped) {
    // A change that derives straight from the base type, so it matches none of the record classes
    // the controller looks for.
    struct Stray : platform::kz::KZChange {
        std::string objectIdentifier() const override { return "stray"; }
        platform::kz::KZChangeType changeType() const override {
            return platform::kz::KZChangeType::Update;
        }
    };
    controller_->createOrUpdateKZObject(std::make_shared<Stray>());
    controller_->deleteKZObject(std::make_shared<Stray>());
    // A null record is dropped the same way as a stray one, which is why the first log line is
    // expected twice.
    controller_->createOrUpdateKZObject(nullptr);
    EXPECT_EQ(log_.count("object is not of recognized class: "), 2u);
    EXPECT_EQ(log_.count("passed weird class: stray"), 1u);
}

} // namespace
} // namespace storetest

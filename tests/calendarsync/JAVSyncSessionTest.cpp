// Sync sessions: a sending session's slices of ten, a receiving session's changes applied
// under the memory budget and routed by change type, the data-store reset, a failed save, and
// the switch that turns sync off.
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncSession.h"
#include "calendarsync/ZULPerf.h"
#include "platform/prefs/Preferences.h"
#include "platform/tracepoints/KDebugTrace.h"
#include "tests/calendarsync/OutgoingTestSupport.h"

namespace storetest {
namespace {

using platform::kz::KZChange;
using platform::kz::KZChangesState;
using platform::kz::KZChangeType;

// The least a change can be: its number doubles as its identifier, so order and routing can be
// read straight from the results.
struct Numbered : KZChange {
    Numbered(int n, KZChangeType type = KZChangeType::Update) : n(n), type(type) {}
    std::string objectIdentifier() const override { return std::to_string(n); }
    KZChangeType changeType() const override { return type; }
    int n;
    KZChangeType type;
};

// Writes each change as a nested update session, dirtying `perChange` bytes of the probe.
struct FakeController : JAVSyncSessionController {
    std::shared_ptr<JAVEventStore> store;
    // Lists the calls in the order they came, such as "put 1" or "delete gone", so one comparison
    // checks routing and order together.
    std::vector<std::string> routed;
    int64_t perChange = 0;
    std::atomic<int64_t> dirty{0};
    std::shared_ptr<JAVEventStore> eventStore() override { return store; }
    void createOrUpdateKZObject(const std::shared_ptr<KZChange>& c) override { write("put", *c); }
    void deleteKZObject(const std::shared_ptr<KZChange>& c) override { write("delete", *c); }
    void removeAllItems() override {
        routed.push_back("removeAll");
        store->removeAllItems();
        // Waits for the removal to leave the store's queue, so a test can look at the database as
        // soon as the reset returns.
        store->_flushQueue();
    }
    void write(const char* what, const KZChange& c) {
        routed.push_back(std::string(what) + " " + c.objectIdentifier());
        // An empty update session stands in for writing the record. It is nested in the one the
        // session holds open, so closing it should not cause a save of its own.
        store->beginUpdates(true);
        store->endUpdates();
        // The figure only grows, even after a save, so the session has to compare it with the
        // reading at its last save and not with zero.
        dirty += perChange;
    }
};

class JAVSyncSessionTest : public OutgoingTest {
protected:
    void SetUp() override {
        OutgoingTest::SetUp();
        controller_->store = store_;
        environment_->setSyncController(controller_);
        session_.setEnvironment(environment_);
        // The probe holds its own reference to the controller, so it stays valid until TearDown
        // removes it. It replaces the process's real memory reading, which no test could predict.
        ZULPerf::setMemoryProbeForTesting([c = controller_] { return c->dirty.load(); });
        platform::tracepoints::clearRecordedTracePoints();
    }
    void TearDown() override {
        ZULPerf::setMemoryProbeForTesting({});
        environment_->setSyncController(nullptr);
        OutgoingTest::TearDown();
    }
    static std::vector<std::shared_ptr<KZChange>> changes(int n, KZChangeType type = KZChangeType::Update) {
        std::vector<std::shared_ptr<KZChange>> out;
        for (int i = 1; i <= n; ++i)
            out.push_back(std::make_shared<Numbered>(i, type));
        return out;
    }
    // Counts the trace points that mark the start of a save, so failed saves count too. The record
    // is shared, which is why it is cleared before each measurement.
    size_t saves() const {
        size_t n = 0;
        for (const auto& t : platform::tracepoints::recordedTracePoints())
            n += t.code == kJAVTraceSaveBegin;
        return n;
    }
    struct Applied {
        bool called = false, success = false;
        std::optional<platform::Error> error;
    };
    // Returns the result straight after the call, so it relies on the completion running before
    // applyChanges returns. If it did not, called would stay false.
    Applied apply(const std::vector<std::shared_ptr<KZChange>>& batch) {
        Applied a;
        session_.applyChanges(kz_, batch, [&](bool ok, const std::optional<platform::Error>& e) {
            a = {true, ok, e};
        });
        return a;
    }
    static void setDisableSync(bool on) {
        platform::prefs::setAppValue(JAVSyncSession::kDisableSyncKey, platform::Value(on),
                                     JAVSyncSession::kPreferencesDomain);
        // Writes the setting out so the session reads the new value. It outlives the test, so
        // whoever turns it on must turn it off again.
        platform::prefs::appSynchronize(JAVSyncSession::kPreferencesDomain);
    }

    std::shared_ptr<FakeController> controller_ = std::make_shared<FakeController>();
    platform::kz::KZSession kz_{"session", false, false};
    JAVSyncSession session_;
};

TEST_F(JAVSyncSessionTest, ASendingSessionHandsOverTenChangesACall) {
    // Twenty-five changes make slices of 10, 10 and 5. The short last slice reports Done itself,
    // with no extra empty call needed.
    session_.setChangeArray(JAVChangeArray::initWithArray(changes(25)));
    std::vector<int> taken;
    auto enqueue = [&](const KZChange& c) {
        taken.push_back(dynamic_cast<const Numbered&>(c).n);
        return true;
    };
    std::vector<KZChangesState> states;
    std::vector<size_t> counts;
    for (int call = 0; call < 3; ++call) {
        size_t before = taken.size();
        states.push_back(session_.enqueueChanges(kz_, enqueue, nullptr));
        counts.push_back(taken.size() - before);
    }
    EXPECT_EQ(states, (std::vector<KZChangesState>{KZChangesState::More, KZChangesState::More,
                                                   KZChangesState::Done}));
    EXPECT_EQ(counts, (std::vector<size_t>{10, 10, 5}));
    EXPECT_FALSE(session_.changeArray()) << "released once queued";
    EXPECT_EQ(taken.front(), 1);
    EXPECT_EQ(taken.back(), 25);
}

TEST_F(JAVSyncSessionTest, ARefusedChangeEndsTheCallAndIsOfferedFirstNextTime) {
    session_.setChangeArray(JAVChangeArray::initWithArray(changes(5)));
    std::vector<int> offered;
    int calls = 0;
    auto enqueue = [&](const KZChange& c) {
        offered.push_back(dynamic_cast<const Numbered&>(c).n);
        // Refuses the third offer only. Change 3 is not used up by that, so it comes first in the
        // next call and appears twice in the list.
        return ++calls != 3;
    };
    EXPECT_EQ(session_.enqueueChanges(kz_, enqueue, nullptr), KZChangesState::More);
    EXPECT_EQ(offered, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(session_.enqueueChanges(kz_, enqueue, nullptr), KZChangesState::Done);
    EXPECT_EQ(offered, (std::vector<int>{1, 2, 3, 3, 4, 5}));
}

TEST_F(JAVSyncSessionTest, AnEmptySendingSessionIsDoneAtOnce) {
    // An empty array is a valid state, and the first call reports Done without offering anything.
    session_.setChangeArray(JAVChangeArray::initWithArray({}));
    EXPECT_EQ(session_.enqueueChanges(kz_, [](const KZChange&) { return true; }, nullptr),
              KZChangesState::Done);
    EXPECT_EQ(log_.count("Enqueued last change."), 1u);
}

TEST_F(JAVSyncSessionTest, ChangesAreSavedEachTimeTheyDirtyAMebibyteAndOnceAtTheEnd) {
    struct Case {
        int changes;
        int64_t perChange;
        size_t saves;
    };
    // Four changes of 1000 bytes stay far below a mebibyte, so only the closing save happens. At
    // 512 KiB each, changes 2, 4 and 6 each complete a mebibyte and cause a save, and the closing
    // save covers change 7, which makes four.
    for (Case k : {Case{4, 1000, 1}, Case{7, 512 * 1024, 4}}) {
        SCOPED_TRACE(k.perChange);
        platform::tracepoints::clearRecordedTracePoints();
        controller_->perChange = k.perChange;
        auto applied = apply(changes(k.changes));
        EXPECT_TRUE(applied.called && applied.success);
        EXPECT_EQ(saves(), k.saves);
    }
    // Counts over both cases: the three limit hits belong to the second one, and the closing saves
    // do not log this line.
    EXPECT_EQ(log_.count("Dirty memory limit hit, saving."), 3u);
}

TEST_F(JAVSyncSessionTest, ChangesAreRoutedByTheirType) {
    auto batch = changes(2, KZChangeType::Add);
    batch.push_back(std::make_shared<Numbered>(3, KZChangeType::Update));
    // The deletion wrapper reports its own change type, and that alone sends it to the delete
    // path; adds and updates share the other.
    batch.push_back(JAVDeletionWrapper::initWithIdentifier(std::string("gone"), std::nullopt,
                                                           JAVDeletionWrapper::Event));
    apply(batch);
    EXPECT_EQ(controller_->routed,
              (std::vector<std::string>{"put 1", "put 2", "put 3", "delete gone"}));
}

TEST_F(JAVSyncSessionTest, AResetOfTheDataStoreRemovesTheSyncedData) {
    auto c = addCalendar(addStore(kCalStoreTypeCalDAV, "acct"), "CAL");
    addEvent(c, "ev");
    saveOther();
    EXPECT_TRUE(session_.resetDataStore(kz_, nullptr));
    // The second handle wrote these rows itself, so its cache must be dropped before it can show
    // that they are gone.
    CalDatabaseRevert(other_);
    CalDatabaseReset(other_);
    EXPECT_FALSE(CalDatabaseCopyCalendarWithUUID(other_, "CAL"));
    EXPECT_FALSE(CalDatabaseCopyStoreWithPersistentID(other_, "acct"));
}

TEST_F(JAVSyncSessionTest, AFailedSaveFailsTheBatchWithItsError) {
    // These changes dirty no memory, so the batch makes just its closing save, and the injected
    // failure falls on that one.
    CalDatabaseFailNextSaveWithError(db_, platform::Error("CalDatabase", 42));
    auto applied = apply(changes(2));
    ASSERT_TRUE(applied.called);
    EXPECT_FALSE(applied.success);
    ASSERT_TRUE(applied.error);
    EXPECT_EQ(applied.error->code(), 42);
    auto next = apply(changes(1));
    EXPECT_TRUE(next.success) << "the next batch saves again";
}

TEST_F(JAVSyncSessionTest, WithSyncDisabledChangesAndResetsAreDroppedAndSucceed) {
    setDisableSync(true);
    auto applied = apply(changes(3));
    // Dropped changes are reported as a success, so the sender sees no error although nothing was
    // routed.
    EXPECT_TRUE(applied.called && applied.success);
    EXPECT_TRUE(controller_->routed.empty());
    EXPECT_EQ(log_.count("Sync disabled. Dropping changes on floor."), 1u);
    EXPECT_TRUE(session_.resetDataStore(kz_, nullptr));
    EXPECT_TRUE(controller_->routed.empty());
    EXPECT_EQ(log_.count("Sync disabled. Ignoring reset request."), 1u);
    // Turns the stored setting back off, both for the tests that follow and to show that the same
    // session object applies changes again without being rebuilt.
    setDisableSync(false);
    apply(changes(1));
    EXPECT_EQ(controller_->routed.size(), 1u);
}

} // namespace
} // namespace storetest

// The sync coordinator in this process over the running registry and phone link: the phone
// tool starts full and delta sessions, takes or refuses objects and ends sessions; sessions
// made up here drive the coordinator's bookkeeping directly.
#include "tests/appregistry/QSTSyncProcessFixture.h"

#include "appregistry/QSTObserverBundle.h"
#include "appregistry/QSTSyncCoordinator.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/kz/KZConstants.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"

namespace appregistry {
namespace {

using platform::Dictionary;
using platform::Error;
using platform::Value;
using platform::kz::KZChange;
using platform::kz::KZSession;
using Anchor = QSTWorkspaceChangeLogAnchor;
using Ids = std::vector<std::string>;

constexpr const char* kDomain = "com.velbin.test.rostersentry";

class QSTSyncCoordinatorProcessTest : public QSTSyncProcessFixture {
protected:
    void SetUp() override {
        QSTSyncProcessFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        workspace_ = std::make_unique<platform::workspace::RNApplicationWorkspace>();
        store_ = std::make_shared<QSTApplicationStore>(*workspace_);
        store_->startObserving();
    }
    void TearDown() override {
        coordinator_.reset();
        store_.reset();
        workspace_.reset();
        QSTSyncProcessFixture::TearDown();
    }
    void start() { coordinator_ = QSTSyncCoordinator::initWithApplicationStore(store_, defaults_); }
    void persist(const Anchor& anchor) {
        defaults_.setObject(Value(anchor.UUID().string()), QSTPersistedUUIDKey);
        defaults_.setObject(Value(uint64_t(anchor.sequenceNumber())), QSTPersistedSequenceNumberKey);
        ASSERT_TRUE(defaults_.synchronize());
    }
    // The anchor as the defaults file holds it, read afresh.
    std::optional<Anchor> persistedOnDisk() {
        auto file = platform::readPropertyListFile(platform::prefs::preferencesFilePath(kDomain));
        if (!file || !file->isDictionary())
            return std::nullopt;
        auto uuid = platform::getOr<std::string>(file->asDictionary(), QSTPersistedUUIDKey, {});
        auto seq = platform::get<uint64_t>(file->asDictionary(), QSTPersistedSequenceNumberKey);
        auto parsed = platform::Uuid::parse(uuid);
        if (!parsed || !seq)
            return std::nullopt;
        return Anchor(*parsed, *seq);
    }
    Anchor logStart() {
        std::optional<Anchor> a;
        store_->changeLog()->performClientWorkWithBlock([&] { a = store_->changeLog()->startAnchor(); });
        return *a;
    }
    size_t logEntries() {
        size_t n = 0;
        store_->changeLog()->performClientWorkWithBlock([&] { n = store_->changeLog()->entries().size(); });
        return n;
    }
    bool idle() {
        bool idle = false;
        coordinator_->queue()->sync([&] { idle = !coordinator_->syncSession(); });
        return idle;
    }
    std::optional<Anchor> lastSyncAnchor() {
        std::optional<Anchor> a;
        coordinator_->queue()->sync([&] { a = coordinator_->lastSyncAnchor(); });
        return a;
    }
    // The watch's next request to the phone: its reset flag.
    std::optional<bool> nextRequest() {
        auto r = phone({"expect", "--id", kPhone});
        for (const auto& doc : printedDocuments(r.out))
            if (auto* p = platform::get<Dictionary>(doc, "payload"); p && platform::getOr<std::string>(*p, "kz", {}) == "request")
                return platform::getOr<bool>(*p, "reset", false);
        return std::nullopt;
    }
    // A session made up here, started on the sync queue as the service would.
    bool startMadeUp(const std::shared_ptr<KZSession>& s, Error* error = nullptr) {
        bool accepted = false;
        coordinator_->queue()->sync([&] { accepted = coordinator_->startSession(*coordinator_->service(), s, error); });
        return accepted;
    }
    void endMadeUp(const std::shared_ptr<KZSession>& s, const std::optional<Error>& error = std::nullopt) {
        coordinator_->queue()->sync([&] { coordinator_->sessionEnded(*coordinator_->service(), s, error); });
    }
    // Every object the session's delegate hands over when the phone takes all.
    static std::vector<std::shared_ptr<KZChange>> drain(KZSession& s) {
        std::vector<std::shared_ptr<KZChange>> sent;
        auto serializer = s.serializer();
        Error e;
        s.delegate()->enqueueChanges(s, [&](const KZChange& c) {
            sent.push_back(serializer->dataFromChange(c).empty() ? nullptr
                                                                 : QSTKZStoreSerializer::KZObjectWithData(serializer->dataFromChange(c)));
            return true;
        }, &e);
        return sent;
    }

    platform::prefs::UserDefaults defaults_{kDomain};
    std::unique_ptr<platform::workspace::RNApplicationWorkspace> workspace_;
    std::shared_ptr<QSTApplicationStore> store_;
    std::shared_ptr<QSTSyncCoordinator> coordinator_;
};

TEST_F(QSTSyncCoordinatorProcessTest, AFirstStartIsFullAndItsSuccessPersistsTheAnchor) {
    installApp();
    ASSERT_TRUE(testsupport::waitUntil([&] { return logEntries() >= 1; }));
    start();
    EXPECT_EQ(nextRequest(), std::optional<bool>(true)) << "no persisted anchor: a reset at once";

    PhoneSession s = session({"--reset"}).get();
    ASSERT_EQ(s.exitCode, 0) << s.out;
    EXPECT_EQ(identifiers(s), (Ids{kApp, "metadata"}));
    auto* metadata = dynamic_cast<QSTPBWorkspaceMetadata*>(s.objects.back().get());
    ASSERT_TRUE(metadata);
    const Anchor registry(*store_->rnUUID(), store_->rnSequenceNumber());
    EXPECT_EQ(metadata->uUID(), registry.UUID().string());
    EXPECT_EQ(metadata->sequenceNumber(), registry.sequenceNumber());

    ASSERT_TRUE(testsupport::waitUntil([&] { return persistedOnDisk().has_value(); }));
    EXPECT_EQ(persistedOnDisk(), registry);
    EXPECT_EQ(lastSyncAnchor(), registry);
    EXPECT_EQ(logEntries(), 0u);
    EXPECT_TRUE(idle());
}

TEST_F(QSTSyncCoordinatorProcessTest, APersistedAnchorAtTheLogsStartAllowsADeltaOfOnlyTheMetadata) {
    persist(logStart());
    start();
    PhoneSession s = session({}).get();
    ASSERT_EQ(s.exitCode, 0) << s.out;
    EXPECT_EQ(identifiers(s), (Ids{"metadata"}));
    EXPECT_TRUE(std::find(s.requests.begin(), s.requests.end(), true) == s.requests.end())
        << "a covered anchor asks for no reset";

    auto made = std::make_shared<KZSession>("made-up", true, false);
    ASSERT_TRUE(startMadeUp(made));
    Dictionary metadata = made->sessionMetadata();
    EXPECT_EQ(metadata.at(QSTSyncContextUUIDStringKey), Value(logStart().UUID().string()));
    EXPECT_EQ(metadata.at(QSTSyncContextSequenceNumberKey).asUInt(), logStart().sequenceNumber());
    EXPECT_EQ(metadata.at(QSTSyncContextChangeCountKey).asUInt(), 1u);
    endMadeUp(made);
}

TEST_F(QSTSyncCoordinatorProcessTest, AnAnchorOfAnotherRegistryResetsAndADeltaIsDeclinedWithCode3) {
    persist(Anchor(platform::Uuid::random(), 4));
    start();
    EXPECT_EQ(nextRequest(), std::optional<bool>(true));
    EXPECT_TRUE(sawLineStarting("Resetting because changelog is truncated from persistedAnchor: "));

    PhoneSession s = session({}).get();
    EXPECT_EQ(s.exitCode, 3) << s.out;
    EXPECT_EQ(s.steps.back(), "decline");

    Error error;
    EXPECT_FALSE(startMadeUp(std::make_shared<KZSession>("delta", true, false), &error));
    EXPECT_EQ(error.domain(), QSTSyncErrorDomain);
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.localizedDescription(), "Change log was truncated when starting a delta sync");
    EXPECT_TRUE(idle());
    // The decline asked for a full session; that one is accepted.
    EXPECT_EQ(nextRequest(), std::optional<bool>(true));
    PhoneSession full = session({"--reset"}).get();
    EXPECT_EQ(full.exitCode, 0) << full.out;
}

TEST_F(QSTSyncCoordinatorProcessTest, ARefusedObjectIsOfferedAgainFirst) {
    installApp();
    ASSERT_TRUE(testsupport::waitUntil([&] { return logEntries() >= 1; }));
    persist(logStart());
    start();
    // The app's change, then the metadata: the phone refuses the second, which is sent again.
    PhoneSession s = session({"--refuse", "2"}).get();
    ASSERT_EQ(s.exitCode, 0) << s.out;
    EXPECT_EQ(identifiers(s), (Ids{kApp, "metadata", "metadata"}));

}

TEST_F(QSTSyncCoordinatorProcessTest, SessionBookkeepingFaultsChangeNothing) {
    persist(logStart());
    start();
    EXPECT_FALSE(startMadeUp(nullptr));
    EXPECT_TRUE(sawLine("Started sync session with a nil session"));

    auto first = std::make_shared<KZSession>("first", true, false);
    ASSERT_TRUE(startMadeUp(first));
    EXPECT_EQ(first->sessionMetadata().size(), 3u);
    bool applied = true;
    first->delegate()->applyChanges(*first, {}, [&](bool ok, const std::optional<Error>& e) { applied = ok || e; });
    EXPECT_FALSE(applied);
    EXPECT_FALSE(first->delegate()->resetDataStore(*first, nullptr));

    // A second start while one runs: the fault, declined, the first runs on.
    auto second = std::make_shared<KZSession>("second", true, false);
    EXPECT_FALSE(startMadeUp(second));
    EXPECT_TRUE(sawLine("QSDSyncController received startSession with id second while already in a session for first."));
    EXPECT_FALSE(idle());

    // An end of another session: nothing changes, the store's changes stay held.
    endMadeUp(second);
    EXPECT_TRUE(sawLine("service session second ended but doesn't match our currnet sync session first"));
    EXPECT_FALSE(idle());
    int reported = 0;
    struct Counter : QSTSyncSignalSourceDelegate {
        explicit Counter(int& n) : n(n) {}
        void syncSignalSourceHasChanges(QSTSyncSignalSource&) override { ++n; }
        void syncSignalSourceNeedsReset(QSTSyncSignalSource&) override { ++n; }
        int& n;
    };
    auto counter = std::make_shared<Counter>(reported);
    coordinator_->storeChangeSource()->setDelegate(counter);
    coordinator_->storeChangeSource()->setHasChanges();
    coordinator_->queue()->sync([] {});
    EXPECT_EQ(reported, 0) << "suspended while the first session runs";

    endMadeUp(nullptr);
    EXPECT_TRUE(sawLine("service session ended with nil session"));
    endMadeUp(first);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(testsupport::waitUntil([&] {
        coordinator_->queue()->sync([] {});
        return reported == 1;
    })) << "released by the matching end";
    endMadeUp(first);
    EXPECT_TRUE(sawLine("service session first ended but we don't have a sync session"));
    EXPECT_TRUE(persistedOnDisk().has_value());
}

TEST_F(QSTSyncCoordinatorProcessTest, RetryableFailuresAreRetriedAsFullSessionsOnTheClock) {
    auto clock = platform::Clock::installManual();
    persist(logStart());
    start();
    PhoneSession failed = session({"--end", "failed", "--domain", platform::kz::KZErrorDomain, "--code", "2011"}).get();
    ASSERT_EQ(failed.exitCode, 0) << failed.out;
    ASSERT_TRUE(sawLine("Scheduling retry"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return idle(); }));
    uint32_t failures = 0;
    coordinator_->throttler()->timerQueue()->sync([&] { failures = coordinator_->throttler()->failureCount(); });
    EXPECT_EQ(failures, 1u);
    clock->advance(std::chrono::seconds(61));
    EXPECT_EQ(nextRequest(), std::optional<bool>(true)) << "the retry is a full session";

    PhoneSession other = session({"--end", "failed", "--domain", platform::kz::KZErrorDomain, "--code", "1001"}).get();
    ASSERT_EQ(other.exitCode, 0) << other.out;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        coordinator_->throttler()->timerQueue()->sync([&] { failures = coordinator_->throttler()->failureCount(); });
        return failures == 2;
    })) << "1001 still counts";
    bool armed = true;
    coordinator_->throttler()->timerQueue()->sync([&] { armed = bool(coordinator_->throttler()->timer()); });
    EXPECT_FALSE(armed) << "but schedules nothing";
    EXPECT_EQ(persistedOnDisk(), logStart()) << "failures persist no anchor";
}

TEST_F(QSTSyncCoordinatorProcessTest, TheFullSyncNotificationAndAPairingAskForSessions) {
    persist(logStart());
    start();
    ASSERT_EQ(notify_post(QSTFullSyncNotification), NOTIFY_STATUS_OK);
    EXPECT_TRUE(sawLine("Forcing full sync"));
    EXPECT_EQ(nextRequest(), std::optional<bool>(true));
    PhoneSession full = session({"--reset"}).get();
    EXPECT_EQ(full.exitCode, 0) << full.out;

    coordinator_->serviceDidPairDevice(*coordinator_->service());
    EXPECT_TRUE(sawLine("serviceDidPairDevice:"));
}

TEST_F(QSTSyncCoordinatorProcessTest, AFullSessionAtASubSequenceLetsTheNextDeltaThrough) {
    start();
    const platform::Uuid uuid = *store_->rnUUID();
    const uint64_t seq = store_->rnSequenceNumber();
    // Two registry callbacks at one sequence number.
    store_->changeLog()->addChanges({}, uuid, seq);
    store_->changeLog()->addChanges({}, uuid, seq);
    ASSERT_TRUE(testsupport::waitUntil([&] { return logEntries() == 2; }));

    auto full = std::make_shared<KZSession>("full", true, true);
    ASSERT_TRUE(startMadeUp(full));
    drain(*full);
    endMadeUp(full);
    EXPECT_EQ(lastSyncAnchor(), Anchor(uuid, seq, 2));
    EXPECT_EQ(persistedOnDisk(), Anchor(uuid, seq)) << "only the UUID and sequence number are kept";

    auto wrapper = std::make_shared<QSTPBApplicationWrapper>();
    wrapper->setSyncId("com.example.changed");
    store_->changeLog()->addChanges({wrapper}, uuid, seq + 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return logEntries() == 1; }));

    auto delta = std::make_shared<KZSession>("delta", true, false);
    Error error;
    ASSERT_TRUE(startMadeUp(delta, &error)) << error.description();
    auto sent = drain(*delta);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_TRUE(sent[0]);
    EXPECT_EQ(sent[0]->objectIdentifier(), "com.example.changed");
    endMadeUp(delta);
}

TEST_F(QSTSyncCoordinatorProcessTest, ASecondPrincipalObjectReplacesTheFirstCoordinator) {
    auto first = std::make_unique<QSTObserverBundle>();
    std::weak_ptr<QSTSyncCoordinator> firstCoordinator = QSTObserverBundle::coordinator();
    ASSERT_FALSE(firstCoordinator.expired());
    auto second = std::make_unique<QSTObserverBundle>();
    EXPECT_NE(QSTObserverBundle::coordinator(), firstCoordinator.lock());
    EXPECT_TRUE(testsupport::waitUntil([&] { return firstCoordinator.expired(); })) << "the first is released";
    ASSERT_TRUE(QSTObserverBundle::coordinator());
    EXPECT_EQ(QSTObserverBundle::coordinator()->applicationStore(), QSTApplicationStore::defaultWorkspaceObserver());
}

} // namespace
} // namespace appregistry

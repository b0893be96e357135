// The sync controller in this program, its companion sync service on hopd and the phone's
// link driven from here: a sending session that loses to the phone's own is asked for again,
// and the end of a session the service no longer runs changes nothing.
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncController.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/kz/KZConstants.h"
#include "platform/kz/KZService.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/tube/UnixSocket.h"
#include "tests/calendarsync/StoreTestSupport.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/calendarsync/PairedPhoneSupport.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneAgenda.h"
#include "tools/phone/PhoneLink.h"

#include <gtest/gtest.h>

namespace storetest {
namespace {

using platform::Dictionary;
namespace agenda = phone::agenda;

constexpr const char* kService = "com.velbin.private.quorl.agendakitsync";
constexpr const char* kPhone = "2B9D5F70-1C4E-4A69-8D2F-7E9C3B5A1D48";

class JAVSyncControllerSessionsProcessTest : public ::testing::Test {
protected:
    JAVSyncControllerSessionsProcessTest()
        : device_(testsupport::DeviceOptions{true, testsupport::kTestTimeScale}) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(calendarsynctest::startWithPairedPhone(device_, kPhone, link_));

        environment_ = std::make_shared<JAVEnvironment>();
        environment_->setRecordMap(JAVRecordMap::initWithPath(files_.file("RecordMap.db")));
        environment_->setTinyStore(JAVTinyStore::initWithPath(files_.file("tinyStore.plist")));
        environment_->tinyStore()->setIntegerValue(1, JAVSyncCoordinator::kHeardFromPhoneKey);
        db_ = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(db_);
        store_ = JAVEventStore::initWithDatabase(db_, environment_);
        controller_ = JAVSyncController::initWithEnvironment(environment_, store_);
        environment_->setSyncController(controller_);
        controller_->start();
        ASSERT_TRUE(controller_->syncService());
    }
    void TearDown() override {
        if (environment_)
            environment_->setSyncController(nullptr);
    }

    bool step(const Dictionary& message) {
        auto id = link_->sendMessage(kService, message);
        return id.ok() && link_->ackFor(*id);
    }
    bool start(const std::string& session, bool watchSends) {
        return testsupport::waitUntil([&] {
            return step(Dictionary{{"kz", "start"},
                                   {"session", session},
                                   {"reset", false},
                                   {"watchSends", watchSends}});
        });
    }
    bool runs(const std::string& session) {
        return testsupport::waitUntil([&] {
            auto current = controller_->syncService()->currentSession();
            return current && current->identifier() == session;
        });
    }
    // The watch's next step on the sync service (answered), others skipped.
    std::optional<Dictionary> nextStep() {
        while (auto s = link_->nextSend()) {
            link_->ack(s->identifier, true);
            if (s->service == kService && s->payload.isDictionary())
                return s->payload.asDictionary();
        }
        return std::nullopt;
    }
    static std::string kindOf(const Dictionary& step) {
        return platform::getOr<std::string>(step, "kz", {});
    }
    int64_t faults() {
        return environment_->tinyStore()->getIntegerValueForKey(JAVSyncController::kFaultCountKey,
                                                                -1);
    }
    // Another client's store, calendar and event: something for the watch to send.
    void otherClientWrites() {
        auto other = CalDatabaseCreateWithOptions(6);
        ASSERT_TRUE(other);
        CalDatabaseSetClientIdentifier(other, "com.velbin.test.otherclient");
        auto s = CalDatabaseCreateStore(other);
        CalStoreSetType(s, kCalStoreTypeCalDAV);
        CalStoreSetAccountPersistentID(s, std::string("acct-out"));
        auto c = CalDatabaseCreateCalendar(other);
        CalEntitySetProperty(other, c, "UUID", platform::Value(std::string("CAL-OUT")));
        CalStoreAddCalendar(s, c);
        ASSERT_FALSE(CalDatabaseSaveAndFlushCachesWithConflictPolicy(
            other, kCalDatabaseConflictPolicyOverwrite));
    }

    testsupport::Device device_;
    testsupport::TempDir files_{"agendasessions"};
    std::unique_ptr<phone::PhoneLink> link_;
    std::shared_ptr<JAVEnvironment> environment_;
    CalDatabaseRef db_;
    std::shared_ptr<JAVEventStore> store_;
    std::shared_ptr<JAVSyncController> controller_;
    LogCapture log_;
};

// The watch has sent its delta; before the phone ends that session it starts one of its own,
// which the service prefers: the losing sending session ends, and the watch asks for it again.
TEST_F(JAVSyncControllerSessionsProcessTest, ASendingSessionThatLosesIsAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(otherClientWrites());
    // What the daemon posts when the database changed under it.
    platform::notify::NotificationCenter::defaultCenter().post(
        JAVDatabaseChangedExternallyNotification);
    std::optional<Dictionary> asked;
    do {
        asked = nextStep();
        ASSERT_TRUE(asked) << "the watch asked for no session";
    } while (kindOf(*asked) != "request");
    ASSERT_TRUE(start("watch-sends", true));
    ASSERT_TRUE(runs("watch-sends"));
    // The watch has sent everything; the session waits for the phone's end.
    for (auto next = nextStep(); kindOf(next.value_or(Dictionary{})) != "done"; next = nextStep())
        ASSERT_TRUE(next) << "the watch stopped before its done";

    ASSERT_TRUE(start("phone-sends", false));
    ASSERT_TRUE(runs("phone-sends"));
    EXPECT_EQ(log_.count("willPreferSession-mark-#perf"), 1u);
    bool lostEnded = false;
    std::optional<Dictionary> again;
    // The end and the new request travel apart, so either may reach the phone first.
    while (!(lostEnded && again)) {
        auto next = nextStep();
        if (!next)
            break;
        if (kindOf(*next) == "end" &&
            platform::getOr<std::string>(*next, "session", {}) == "watch-sends")
            lostEnded = true;
        if (kindOf(*next) == "request" && !again)
            again = next;
    }
    EXPECT_TRUE(lostEnded) << "the losing session is ended for the phone";
    ASSERT_TRUE(again) << "the watch asks for its sending session again";
    EXPECT_FALSE(platform::getOr<bool>(*again, "reset", true)) << "a delta again";
}

// The service runs the phone's session; the end of another one reaches the controller: it
// is dropped, and the running session goes on and applies what the phone sends.
TEST_F(JAVSyncControllerSessionsProcessTest, TheEndOfASessionTheServiceDoesNotRunChangesNothing) {
    environment_->tinyStore()->setIntegerValue(2, JAVSyncController::kFaultCountKey);
    ASSERT_TRUE(start("phone-sends", false));
    ASSERT_TRUE(runs("phone-sends"));
    ASSERT_EQ(store_->updateCount(), 1);

    auto stale = std::make_shared<platform::kz::KZSession>("gone", true, false);
    controller_->sessionEnded(
        *controller_->syncService(), stale,
        platform::Error(platform::kz::KZErrorDomain, platform::kz::KZErrorTimeout));
    EXPECT_EQ(log_.count("Current session [phone-sends] != ending session [gone]."), 1u);
    EXPECT_EQ(faults(), 2) << "no fault is counted for it";
    EXPECT_EQ(store_->updateCount(), 1) << "the running session's updates stay open";

    ASSERT_TRUE(step(Dictionary{{"kz", "change"},
                                {"session", "phone-sends"},
                                {"objectIdentifier", "acct-in"},
                                {"type", int64_t(1)},
                                {"data", agenda::envelope(agenda::StoreRecord{
                                             .name = "Mail", .accountPersistentID = "acct-in"})}}));
    ASSERT_TRUE(step(Dictionary{{"kz", "end"}, {"session", "phone-sends"}, {"state", "finished"}}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return store_->updateCount() == 0; }));
    EXPECT_EQ(log_.count("Recv complete with error: None"), 1u);
}

} // namespace
} // namespace storetest

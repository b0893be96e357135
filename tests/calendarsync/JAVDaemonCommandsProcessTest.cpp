// The coordinator's two in-process commands handled by a daemon object in this program, on a
// device with hopd, an unlocked key store and the phone's link: the preferences are
// rebroadcast first, then the sync controller, started by the command, asks for its sync.
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVSyncController.h"
#include "calendarsync/JAVSyncCoordinator.h"
#include "calendarsync/JAVTinyStore.h"
#include "calendarsync/daemon/JAVDaemon.h"
#include "calendarsync/daemon/JAVPreferencesObserver.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/tube/UnixSocket.h"
#include "tests/calendarsync/StoreTestSupport.h"
#include "tests/containers/UnlockedSystemBag.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/calendarsync/PairedPhoneSupport.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <gtest/gtest.h>

namespace storetest {
namespace {

using platform::Dictionary;

// The link also carries sends of other services, so nextRequest() compares each send's service
// with this name.
constexpr const char* kService = "com.velbin.private.quorl.agendakitsync";
constexpr const char* kPhone = "7A2C4E61-0B3D-4F58-9C1E-6D8B2A4F0C37";

// One parameter set: the notification to post and the two log texts that prove it was handled.
// Both texts are searched for in the captured log, so rewording those log lines breaks the test.
struct Command {
    const char* name;
    std::string notification;
    const char* received; // the handler's first line
    const char* asked;    // the controller's line for what it asks
};

// GoogleTest finds this through argument-dependent lookup and prints the command's name in a
// failure, where it would otherwise dump the struct's bytes.
void PrintTo(const Command& command, std::ostream* out) {
    *out << command.name;
}

// The fixture plays both ends: environment_ is what the daemon is built on, and link_ is the phone
// that receives what the daemon sends. log_ captures the lines by which the test follows the steps
// in between.
class JAVDaemonCommandsProcessTest : public ::testing::TestWithParam<Command> {
protected:
    JAVDaemonCommandsProcessTest()
        : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true}) {}

    // A fatal assertion inside a helper only leaves that helper, so ASSERT_NO_FATAL_FAILURE is
    // needed to stop the setup when pairing fails.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(calendarsynctest::startWithPairedPhone(device_, kPhone, link_));
        ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);

        environment_ = std::make_shared<JAVEnvironment>();
        environment_->setRecordMap(JAVRecordMap::initWithPath(files_.file("RecordMap.db")));
        environment_->setTinyStore(JAVTinyStore::initWithPath(files_.file("tinyStore.plist")));
        // Written before the test body builds the daemon, so the value is already in the store
        // when the daemon and its controller start.
        environment_->tinyStore()->setIntegerValue(1, JAVSyncCoordinator::kHeardFromPhoneKey);
    }

    // The watch's next request step on the sync service, others answered and skipped.
    std::optional<Dictionary> nextRequest() {
        // Each send is acknowledged before it is examined, so skipped ones are answered too. The
        // loop ends at the first matching request, or with an empty result once nextSend() yields
        // nothing.
        while (auto s = link_->nextSend()) {
            link_->ack(s->identifier, true);
            if (s->service == kService && s->payload.isDictionary() &&
                platform::getOr<std::string>(s->payload.asDictionary(), "kz", {}) == "request")
                return s->payload.asDictionary();
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order: the environment goes before the temporary directory
    // holding its two files, and the device outlasts everything that runs on it.
    testsupport::Device device_;
    testsupport::TempDir files_{"javdaemon"};
    std::unique_ptr<phone::PhoneLink> link_;
    std::shared_ptr<JAVEnvironment> environment_;
    LogCapture log_;
};

TEST_P(JAVDaemonCommandsProcessTest, TheCommandRebroadcastsThePreferencesThenAsksForItsSync) {
    const Command& command = GetParam();
    auto db = CalDatabaseCreateWithOptions(kCalDatabaseOptionCreate | kCalDatabaseOptionWrite);
    ASSERT_TRUE(db);
    // The preference is saved before the daemon exists, yet the observer below still reports
    // false. The true value seen after the post can therefore only come from handling the command.
    CalSetShowDeclinedEvents(db, true);
    ASSERT_FALSE(
        CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite));
    auto daemon = JAVDaemon::initWithEnvironment(environment_);
    environment_->setDaemon(daemon);
    ASSERT_FALSE(daemon->preferencesObserver()->showDeclinedEvents());

    platform::notify::NotificationCenter::defaultCenter().post(command.notification);
    // This is the last line of the chain, so once it has appeared the earlier steps can be checked
    // without waiting.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log_.count(command.asked) == 1; },
                                       std::chrono::seconds(30)));
    EXPECT_EQ(log_.count(command.received), 1u);
    EXPECT_EQ(log_.count("Prefs synced. Starting sync controller."), 1u);
    EXPECT_TRUE(daemon->preferencesObserver()->showDeclinedEvents()) << "rebroadcast first";
    // existingSyncController() creates nothing, so a match shows that handling the command put the
    // controller there. The cast gives both sides the same pointer type.
    EXPECT_EQ(environment_->existingSyncController(),
              std::shared_ptr<JAVSyncSessionController>(daemon->syncController()))
        << "the command started the environment's controller";
    // Only the full command is followed to the phone, where its request must carry the reset flag;
    // the reunion case ends at the log line.
    if (std::string(command.name) == "full") {
        auto request = nextRequest();
        ASSERT_TRUE(request) << "the phone is asked for a reset session";
        EXPECT_TRUE(platform::getOr<bool>(*request, "reset", false));
    }
    // The local reference is dropped first and the environment's link to the daemon is cleared
    // next, both while the environment, phone link and device are still alive.
    daemon.reset();
    environment_->setDaemon(nullptr);
}

// The last argument turns each name into the test's suffix, giving /full and /reunion. GoogleTest
// needs these suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, JAVDaemonCommandsProcessTest,
    ::testing::Values(Command{"full", JAVSyncCoordinator::receivedStartSyncNotificationString(),
                              "Received full sync command from JAVSyncCoordinator.",
                              "Enqueueing a full sync"},
                      Command{"reunion",
                              JAVSyncCoordinator::receivedReunionSyncNotificationString(),
                              "Received reunion sync command.", "Enqueueing a delta reunion sync"}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

} // namespace
} // namespace storetest

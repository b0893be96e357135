// The daemon's sending and receiving over a fake device-to-device service, with the system
// monitor over a fake platform and the manual clock.
#include "connectivity/daemon/TetherlinkDaemon.h"

#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"
#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/fs/FileURL.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "platform/tetherlink/TQContainerFolders.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/workspace/RNKeys.h"
#include "tests/connectivity/daemon/TQDMemoryFirstUnlockPlatform.h"
#include "tests/connectivity/monitor/TQDMonitorTestSupport.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <utility>

namespace {

using namespace connectivity;
using namespace std::chrono_literals;
using platform::Dictionary;
using platform::Error;
namespace hop = platform::hop;

constexpr const char* kCompanion = "com.example.stopwatch";
constexpr const char* kBluetooth = "11111111-2222-3333-4444-555555555555";
constexpr const char* kMessageID = "2F1B7C3A-5D6E-4F80-9A1B-2C3D4E5F6A7B";

// One record serves both kinds of send: a protobuf send leaves resource at its default, and a
// resource send leaves protobuf at its default.
struct Sent {
    hop::HOPProtobuf protobuf;
    platform::FileDescriptor resource;
    int64_t priority = 0;
    Dictionary options;
    std::string identifier;
};

class FakeTransport : public TQDHOPTransport {
public:
    explicit FakeTransport(std::string name) : name_(std::move(name)) {}
    const std::string& serviceName() const override { return name_; }
    bool sendProtobuf(const hop::HOPProtobuf& protobuf, int64_t priority, const Dictionary& options, std::string* id,
                      Error* error) override {
        // The identifier stays empty here because record() picks it, and does so after the refusal
        // check.
        return record(Sent{protobuf, {}, priority, options, {}}, id, error);
    }
    bool sendResource(const platform::FileDescriptor& file, const Dictionary&, int64_t priority,
                      const Dictionary& options, std::string* id, Error* error) override {
        // The unnamed dictionary is dropped, so a test can't check a resource's metadata through
        // sent.
        return record(Sent{{}, file, priority, options, {}}, id, error);
    }
    // Notes the request and reports success without looking the identifier up. The entry in sent
    // stays, so a test has to look in cancelled to see a cancellation.
    bool cancelIdentifier(const std::string& identifier, Error*) override {
        cancelled.push_back(identifier);
        return true;
    }
    void sendAckForMessageWithContext(const hop::HOPMessageContext& context) override {
        acked.push_back(context.outgoingResponseIdentifier);
    }
    void updateSubServices(const std::vector<std::string>& s) override { subServices = s; }
    // The answer is fixed: it stays phone-a even after a test changes the pairing in env_.
    std::vector<hop::HOPDevice> devices() const override { return {phone()}; }
    std::optional<hop::HOPDevice> deviceForFromID(const std::string&) const override { return phone(); }
    // Registering nothing means no callback can reach the daemon on its own, so a send stays
    // without a result until the test supplies one.
    void addDelegate(std::weak_ptr<hop::HOPServiceDelegate>, std::shared_ptr<platform::dispatch::Queue>) override {}

    // Stays in force for later sends until it is reset, whereas nextIdentifier is used up by one
    // accepted send.
    std::optional<Error> refuseWith;
    std::string nextIdentifier; // the next send's; empty: a made-up one
    std::vector<Sent> sent;
    std::vector<std::string> cancelled, acked, subServices;

private:
    static hop::HOPDevice phone() {
        hop::HOPDevice d;
        d.isActive = d.isConnected = true;
        d.uniqueIDOverride = "phone-a";
        // The same Bluetooth identifier as the active phone in SetUp, so the transport's device
        // and the monitor's phone agree. The parse result is dereferenced unchecked, so kBluetooth
        // has to remain a well-formed UUID.
        d.nsuuid = *platform::Uuid::parse(kBluetooth);
        return d;
    }
    // A refusal fills *error and leaves both *id and sent alone; an accepted send fills *id and
    // leaves *error alone. Neither pointer is checked, so the one being written must not be null.
    bool record(Sent s, std::string* id, Error* error) {
        if (refuseWith) {
            *error = *refuseWith;
            return false;
        }
        // Made-up names count from the present length of sent: the first send after SetUp's clear
        // is send-0, the next send-1. Clearing sent in the middle of a test would hand out send-0
        // again while the daemon may still hold the earlier one. The exchange empties
        // nextIdentifier, so the send after it gets a made-up name.
        s.identifier = nextIdentifier.empty() ? "send-" + std::to_string(sent.size()) : std::exchange(nextIdentifier, {});
        *id = s.identifier;
        // Growing the vector can move its elements, so a reference or pointer into sent, as
        // several tests hold, is good until the next send.
        sent.push_back(std::move(s));
        return true;
    }
    std::string name_;
};

class TetherlinkDaemonTest : public ::testing::Test {
protected:
    // The clock is installed before the monitor and daemon are created, so timers they start are
    // under the test's control. If an assertion fails here the test body is skipped but TearDown
    // still runs, which is why it has to cope with a null daemon_.
    void SetUp() override {
        clock_ = platform::Clock::installManual();
        auto active = monitortest::phone("6f1c2b1e-9a55-4e0b-8d3a-0c4a3c9e7b21", kBluetooth);
        env_->setPairing(active, {active});
        // One installed watch app, whose companion is the identifier the tests send under. It is
        // installed but has not connected, a difference the test of incoming messages relies on.
        env_->apps = {Dictionary{{platform::workspace::record::bundleIdentifier, std::string("com.example.stopwatch.watchkitapp")},
                                 {platform::workspace::record::dialkitVersion, std::string("2.0")},
                                 {platform::workspace::record::companionApplicationIdentifier, std::string(kCompanion)}}};
        monitor_ = TQDSystemMonitor::create(env_);
        // Added before the main queue is run below, so a setUp notice delivered there is counted.
        monitor_->addObserver(recorder_);
        ASSERT_TRUE(monitortest::runMainUntil([&] { return recorder_->count("setUp") == 1; }));
        TetherlinkDaemon::Environment environment;
        // The daemon gets plain pointers to the monitor and the index manager, so both have to
        // outlive it.
        environment.monitor = monitor_.get();
        environment.indexes = &indexes_;
        environment.hopService = main_;
        environment.insecureHOPService = insecure_;
        environment.firstUnlockPlatform = firstUnlock_.platform();
        environment.temporaryDirectory = dir_.path() + "/";
        daemon_ = TetherlinkDaemon::create(environment);
        ASSERT_TRUE(daemon_->init(false));
        // Whatever init sent is dropped, so tests can count sends and index into the list from
        // zero.
        main_->sent.clear();
    }
    // The daemon goes first because it holds a plain pointer to the monitor. The monitor's
    // operations are then given a chance to finish while the monitor still exists; the wait's
    // outcome is not checked.
    void TearDown() override {
        daemon_.reset();
        monitortest::runMainUntil([&] { return monitor_->operationQueue()->operationCount() == 0; });
        monitor_.reset();
    }

    // Sends a request as an app would; the completion's code lands in *code (0: success).
    void sendRequest(std::optional<std::string> pairingID, int64_t* code, bool* done) {
        TQDProtoMessageRequest request;
        request.setVersion(1);
        // The completion may run long after this returns, so code and done must live until the
        // result or the expiry. Every call uses the same kMessageID, so requests in flight
        // together can be told apart by their send identifiers but not by their message
        // identifier.
        daemon_->sendMessage(request, kMessageID, false, kCompanion, pairingID,
                             [code, done](const std::optional<Error>& error) {
                                 *done = true;
                                 *code = error ? error->code() : 0;
                             });
    }
    // Runs what is due on the main queue now.
    void drain() {
        // Queues a marker and runs the main queue until it has run, which lets a test show that
        // something did not happen. The assertion returns from this helper alone; the calling test
        // goes on after a failure.
        bool ran = false;
        platform::dispatch::mainQueue()->async([&] { ran = true; });
        ASSERT_TRUE(monitortest::runMainUntil([&] { return ran; }));
    }

    // Declared first and so destroyed last, after the monitor and daemon that were created under
    // it.
    std::unique_ptr<platform::ManualClock> clock_;
    std::shared_ptr<monitortest::FakeEnvironment> env_ = std::make_shared<monitortest::FakeEnvironment>();
    std::shared_ptr<monitortest::Recorder> recorder_ = std::make_shared<monitortest::Recorder>();
    std::shared_ptr<TQDSystemMonitor> monitor_;
    testsupport::TempDir dir_;
    connectivitytest::MemoryFirstUnlockPlatform firstUnlock_;
    std::optional<std::string> container_; // every extension's, once set
    // container_ is read at each lookup, not when the manager is built, so a test can set it after
    // SetUp. Until then a lookup finds no container.
    TQDIndexManager indexes_{[this](const std::string&) { return container_; }};
    std::shared_ptr<FakeTransport> main_ = std::make_shared<FakeTransport>(kTQDHOPServiceIdentifier);
    std::shared_ptr<FakeTransport> insecure_ = std::make_shared<FakeTransport>(kTQDHOPInsecureServiceIdentifier);
    std::shared_ptr<TetherlinkDaemon> daemon_;
};

TEST_F(TetherlinkDaemonTest, AQueuedRequestCompletesOnlyAtItsResultWithTheMappedError) {
    int64_t code = -1;
    bool done = false;
    sendRequest(monitor_->pairingID(), &code, &done);
    // Fatal on purpose, since the next line indexes the list.
    ASSERT_EQ(main_->sent.size(), 1u);
    const Sent& s = main_->sent[0];
    EXPECT_EQ(s.protobuf.type, 1);
    EXPECT_EQ(s.priority, 200);
    EXPECT_EQ(platform::getOr<std::string>(s.options, hop::HOPSendMessageOptionSubServiceKey, {}), kCompanion);
    EXPECT_EQ(platform::getOr<int64_t>(s.options, hop::HOPSendMessageOptionTimeoutKey, 0), 15);
    EXPECT_TRUE(platform::getOr<bool>(s.options, hop::HOPSendMessageOptionExpectsPeerResponseKey, false));
    // The message identifier travels as the UUID's 16 raw bytes, not as its 36 characters of text.
    EXPECT_EQ(platform::getOr<platform::Data>(s.options, hop::HOPSendMessageOptionUUIDKey, {}).size(), 16u);
    // The transport has accepted the send by now; acceptance alone must not complete a request.
    EXPECT_FALSE(done);

    // Code 27 sits inside an outer error of code 1, so the mapping is exercised on a wrapped error
    // and not on a bare one.
    auto inner = std::make_shared<Error>(hop::HOPErrorDomain, 27);
    daemon_->sendResult(*main_, s.identifier, false, Error(hop::HOPErrorDomain, 1, {}, inner));
    EXPECT_TRUE(done);
    EXPECT_EQ(code, platform::tetherlink::TQErrorMessageReplyFailed);
}

TEST_F(TetherlinkDaemonTest, ARequestWithoutAResultGivesItsSlotBackAfterItsTimeoutAndGrace) {
    int64_t code = -1;
    bool done = false;
    sendRequest(monitor_->pairingID(), &code, &done);
    ASSERT_EQ(main_->sent.size(), 1u);
    // The deadline is the 15 s timeout plus 30 s of grace, 45 s in all. At 44 s the request must
    // still be waiting, and the 2 s added below bring the clock to 46 s.
    clock_->advance(44s);
    drain();
    EXPECT_FALSE(done);
    clock_->advance(2s);
    ASSERT_TRUE(monitortest::runMainUntil([&] { return done; }));
    EXPECT_EQ(code, platform::tetherlink::TQErrorGenericError);
    // A result that comes after all runs nothing twice.
    done = false;
    // The expiry has already used up the handler. done was cleared just above so that a second
    // call would show.
    daemon_->sendResult(*main_, main_->sent[0].identifier, true, std::nullopt);
    EXPECT_FALSE(done);
}

// One timer serves every send in flight; each is still given up at its own deadline.
TEST_F(TetherlinkDaemonTest, EachSendWithoutAResultIsGivenUpAtItsOwnDeadline) {
    struct Send {
        int64_t code = -1;
        bool done = false;
    };
    Send first, second, answered;
    sendRequest(monitor_->pairingID(), &first.code, &first.done);
    clock_->advance(20s);
    sendRequest(monitor_->pairingID(), &second.code, &second.done);
    // Sent at 20 s like the second, so it would share the second's deadline of 65 s if its result
    // did not arrive first.
    sendRequest(monitor_->pairingID(), &answered.code, &answered.done);
    ASSERT_EQ(main_->sent.size(), 3u);
    // Entries are in sending order, so index 2 belongs to answered.
    daemon_->sendResult(*main_, main_->sent[2].identifier, true, std::nullopt);
    ASSERT_TRUE(answered.done);
    EXPECT_EQ(answered.code, 0);

    clock_->advance(26s); // the first's 15 s and 30 s of grace are over
    ASSERT_TRUE(monitortest::runMainUntil([&] { return first.done; }));
    EXPECT_EQ(first.code, platform::tetherlink::TQErrorGenericError);
    EXPECT_FALSE(second.done);
    // Cleared so that the last check of the test can notice a second completion.
    answered.done = false;

    // The clock goes from 46 s to 64 s; the second was sent at 20 s and is due at 20 + 45 = 65 s.
    clock_->advance(18s); // a second before the second's deadline
    drain();
    EXPECT_FALSE(second.done);
    clock_->advance(1s);
    ASSERT_TRUE(monitortest::runMainUntil([&] { return second.done; }));
    EXPECT_EQ(second.code, platform::tetherlink::TQErrorGenericError);
    // Now at 125 s, well past the 65 s at which the answered send would have expired.
    clock_->advance(60s);
    drain();
    EXPECT_FALSE(answered.done) << "a send with its result is never given up";
}

TEST_F(TetherlinkDaemonTest, PreconditionsAndRefusalsCompleteAtOnceAndSendNothing) {
    struct Case {
        std::optional<std::string> pairingID;
        std::optional<Error> refusal;
        int64_t expected;
        size_t sends;
    };
    // The first two rows have a pairing identifier that is not the active one, or none. The
    // transport would accept those, so zero sends shows that it was not asked. In the last two the
    // transport itself refuses, which records nothing either, and the code tells the refusals
    // apart: 18 gives 7009 and 38 gives 7017.
    const Case cases[] = {
        {std::string("0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90"), std::nullopt, 7014, 0},
        {std::nullopt, std::nullopt, 7014, 0},
        {monitor_->pairingID(), Error(hop::HOPErrorDomain, 18), 7009, 0},
        {monitor_->pairingID(), Error(hop::HOPErrorDomain, 38), 7017, 0},
    };
    for (const auto& c : cases) {
        // Assigned on each round, so a row without a refusal also clears the one before it.
        main_->refuseWith = c.refusal;
        int64_t code = -1;
        bool done = false;
        sendRequest(c.pairingID, &code, &done);
        // The main queue is not run between the send and this check, so the completion has to come
        // before sendMessage returns.
        EXPECT_TRUE(done);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(main_->sent.size(), c.sends);
    }
}

TEST_F(TetherlinkDaemonTest, EveryPhoneMessageIsAcknowledgedAndTypeFourIsAnsweredWithTheReachableApps) {
    // The payload, a lone 0xff, is a truncated varint and parses as no protobuf message. The
    // acknowledgement must therefore not depend on the type being known or the content being
    // readable.
    for (uint16_t type : {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 15, 16, 99}) {
        hop::HOPMessageContext context;
        context.serviceIdentifier = kCompanion;
        context.outgoingResponseIdentifier = "in-" + std::to_string(type);
        daemon_->receivedProtobuf(*main_, hop::HOPProtobuf{type, platform::Data{0xff}, false}, "from", context);
        ASSERT_FALSE(main_->acked.empty());
        EXPECT_EQ(main_->acked.back(), context.outgoingResponseIdentifier);
    }
    // One for each of the 14 types. Comparing the last entry inside the loop would not notice a
    // message acknowledged twice.
    EXPECT_EQ(main_->acked.size(), 14u);
    // Type 1 for an app never connected: a type-2 reply with 7007 under the request's identifier.
    const Sent* reply = nullptr;
    const Sent* information = nullptr;
    // The pointers go into sent itself and stay valid because nothing is sent after this loop.
    for (const auto& s : main_->sent) {
        if (s.protobuf.type == 2)
            reply = &s;
        if (s.protobuf.type == 5)
            information = &s;
    }
    ASSERT_TRUE(reply);
    // in-1 is the identifier the loop gave the type 1 message, which ties the reply to that
    // request.
    EXPECT_EQ(platform::getOr<std::string>(reply->options, hop::HOPSendMessageOptionPeerResponseIdentifierKey, {}), "in-1");
    EXPECT_EQ(TQDProtoMessageResponse::initWithData(reply->protobuf.data)->errorCode(), 7007u);
    ASSERT_TRUE(information);
    EXPECT_EQ(information->priority, 300);
    auto proto = TQDProtoDaemonClientsInformation::initWithData(information->protobuf.data);
    ASSERT_TRUE(proto && proto->informationData());
    auto array = platform::readPropertyList(*proto->informationData());
    ASSERT_TRUE(array && array->isArray());
    // With no app connected the information still carries a property list, an empty array, and not
    // missing data.
    EXPECT_TRUE(array->asArray().empty());
}

TEST_F(TetherlinkDaemonTest, AContextGoesNonWakingUnderItsAppsQueueOneIdentifierAndCompletesAtOnce) {
    TQDProtoApplicationContext context;
    context.setVersion(1);
    context.setClientData(platform::Data{1, 2});
    // Starts empty so that a completion that never ran can't pass for success, which is 0.
    std::optional<int64_t> code;
    daemon_->updateApplicationContext(context, kCompanion, monitor_->pairingID(),
                                      [&](const std::optional<Error>& error) { code = error ? error->code() : 0; });
    // No sendResult has been called: unlike a request, a context completes once the transport has
    // accepted it.
    EXPECT_EQ(code, 0);
    ASSERT_EQ(main_->sent.size(), 1u);
    const Sent& s = main_->sent[0];
    EXPECT_EQ(s.protobuf.type, 3);
    EXPECT_EQ(s.priority, 200);
    EXPECT_EQ(platform::getOr<std::string>(s.options, hop::HOPSendMessageOptionQueueOneIdentifierKey, {}), kCompanion);
    EXPECT_TRUE(platform::getOr<bool>(s.options, hop::HOPSendMessageOptionNonWakingKey, false));
    EXPECT_TRUE(platform::getOr<bool>(s.options, hop::HOPSendMessageOptionBypassTandraKey, false));
}

TEST_F(TetherlinkDaemonTest, AResultOfTheDaemonsOwnMessageIsIgnored) {
    daemon_->handleCounterpartDaemonDidStart();
    ASSERT_EQ(main_->sent.size(), 1u);
    daemon_->sendResult(*main_, main_->sent[0].identifier, false, Error(hop::HOPErrorDomain, 27));
    // The daemon's own message must leave no handler behind. The check matches the text of state()
    // literally, so rewording that line of the state breaks this test.
    EXPECT_NE(daemon_->state().find("Send Identifier To Handler: []"), std::string::npos) << daemon_->state();
}

// A user-info result whose send identifier names a complication transfer the app keeps is
// recorded under the transfer's identifier, and a send still queued under it is cancelled.
TEST_F(TetherlinkDaemonTest, AComplicationsUserInfoResultIsKeptUnderItsTransferWhoseQueuedSendIsCancelled) {
    constexpr const char* kExtension = "com.example.stopwatch.watchkitapp.extension";
    // The same directory is given twice: here for the index manager's lookups, and below as the
    // plug-in record's data container for the monitor. They must agree, or results would be looked
    // for in a different place from the app's transfer.
    container_ = dir_.path() + "/";
    env_->extensions = {{kCompanion, kExtension}};
    env_->plugIns = {{kExtension, Dictionary{{platform::workspace::record::dataContainerURL, *container_}}}};
    const std::string pairing = *monitor_->pairingID();
    const std::string sent = platform::tetherlink::TQUserInfoTransfersInContainer(
                                 platform::fs::FileURL::fileURLWithPath(*container_, true), pairing).path() +
                             "/" + kMessageID + "/";
    // Stands in for the app, which has its transfer's folder and object file in place before the
    // daemon is asked to send.
    std::filesystem::create_directories(sent);
    std::ofstream(sent + platform::tetherlink::TQUserInfoTransferObjectFileName) << "sent by the app";

    const std::string sendID = platform::tetherlink::TQComplicationIdentifierFromTransferIdentifier(kMessageID);
    // The fake hands this back as the send's identifier, so the later result arrives under the
    // complication form and has to be traced back to kMessageID.
    main_->nextIdentifier = sendID;
    std::optional<int64_t> code;
    platform::FileDescriptor file(::open((sent + platform::tetherlink::TQUserInfoTransferObjectFileName).c_str(), O_RDONLY));
    daemon_->transferUserInfo(file, Dictionary{{"t", int64_t(2)}},
                              kMessageID, kCompanion, pairing,
                              [&](const std::optional<Error>& error) { code = error ? error->code() : 0; });
    // The completion reports that the transfer was queued; the outcome comes separately, through
    // the sendResult below.
    ASSERT_EQ(code, 0);
    daemon_->sendResult(*main_, sendID, true, std::nullopt);
    // Cancelled under the transfer's own identifier, not under sendID, whose send has just
    // finished.
    EXPECT_EQ(main_->cancelled, std::vector<std::string>{kMessageID});
    EXPECT_TRUE(std::filesystem::exists(sent + platform::tetherlink::TQUserInfoTransferResultsFileName));
    // The index is looked up by the extension's identifier, although the transfer was sent under
    // the companion's.
    auto index = indexes_.userInfoResultsIndexForBundleID(kExtension, pairing);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->contentIdentifiers(), std::vector<std::string>{kMessageID});
}

// A failure reported without an error still reaches the app as one (7001), and a transfer's
// result is kept under the pairing its send went to, even once another phone is active.
TEST_F(TetherlinkDaemonTest, AResultKeepsItsSendsPairingAndAFailureAlwaysCarriesAnError) {
    int64_t code = -1;
    bool done = false;
    sendRequest(monitor_->pairingID(), &code, &done);
    ASSERT_EQ(main_->sent.size(), 1u);
    // If the missing error were passed on as it is, the callback in sendRequest would store 0 and
    // the failure would look like a success.
    daemon_->sendResult(*main_, main_->sent[0].identifier, false, std::nullopt);
    EXPECT_TRUE(done);
    EXPECT_EQ(code, platform::tetherlink::TQErrorGenericError);

    constexpr const char* kExtension = "com.example.stopwatch.watchkitapp.extension";
    container_ = dir_.path() + "/";
    env_->extensions = {{kCompanion, kExtension}};
    env_->plugIns = {
        {kExtension, Dictionary{{platform::workspace::record::dataContainerURL, *container_}}}};
    const std::string pairing = *monitor_->pairingID();
    const std::string sent = platform::tetherlink::TQUserInfoTransfersInContainer(
                                 platform::fs::FileURL::fileURLWithPath(*container_, true), pairing)
                                 .path() +
                             "/" + kMessageID + "/";
    std::filesystem::create_directories(sent);
    std::ofstream(sent + platform::tetherlink::TQUserInfoTransferObjectFileName)
        << "sent by the app";
    platform::FileDescriptor file(
        ::open((sent + platform::tetherlink::TQUserInfoTransferObjectFileName).c_str(), O_RDONLY));
    // This time the send carries the plain transfer identifier, so the result needs no translation
    // from the complication form.
    main_->nextIdentifier = kMessageID;
    std::optional<int64_t> queued;
    daemon_->transferUserInfo(
        file, Dictionary{{"t", int64_t(2)}}, kMessageID, kCompanion, pairing,
        [&](const std::optional<Error>& error) { queued = error ? error->code() : 0; });
    ASSERT_EQ(queued, 0);

    auto first = monitortest::phone("6f1c2b1e-9a55-4e0b-8d3a-0c4a3c9e7b21", kBluetooth);
    auto other = monitortest::phone("0b7d4e2a-1c3f-4a6b-9e8d-5f2a7c1b3d90",
                                    "66666666-7777-8888-9999-000000000000");
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    // The switch is played in order: the old phone goes inactive, the environment changes, then
    // the new one becomes active. The first phone stays in the paired list and merely stops being
    // the active one.
    center.post(platform::pairing::PQPairedDeviceRegistryDeviceDidBecomeInactive);
    env_->setPairing(other, {other, first});
    center.post(platform::pairing::PQPairedDeviceRegistryDeviceDidBecomeActive);
    // SetUp already saw one setUp, so the second marks the end of the switch.
    ASSERT_TRUE(monitortest::runMainUntil([&] { return recorder_->count("setUp") == 2; }));
    // Without a real change of pairing the checks below would pass even if the daemon used
    // whichever phone is active now.
    ASSERT_NE(monitor_->pairingID(), pairing);

    // The result arrives under the new phone, but the file and index checked below belong to the
    // old pairing, so the daemon has to remember the pairing from when it sent. A failed transfer
    // leaves a results file just as a successful one does.
    daemon_->sendResult(*main_, kMessageID, false, std::nullopt);
    EXPECT_TRUE(
        std::filesystem::exists(sent + platform::tetherlink::TQUserInfoTransferResultsFileName));
    auto index = indexes_.userInfoResultsIndexForBundleID(kExtension, pairing);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->contentIdentifiers(), std::vector<std::string>{kMessageID});
}

} // namespace

// The paired-device registry as watch processes see it: pair, reconnect, switch, unpair, and
// the registry after a reboot, with the phone CLI in processes of its own.
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/tube/UnixSocket.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tools/phone/PhoneLink.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace hoptest {
namespace {

using namespace platform;
using namespace platform::pairing;
namespace hop = platform::hop;

const char* const kNotifications[] = {
    PQPairedDeviceRegistryDeviceDidPairNotification, PQPairedDeviceRegistryDeviceDidUnpairNotification,
    PQPairedDeviceRegistryDeviceDidBecomeInactive, PQPairedDeviceRegistryDeviceDidBecomeActive};

class HOPPairingTest : public HOPProcessTest {
protected:
    void SetUp() override {
        HOPProcessTest::SetUp();
        for (const char* name : kNotifications)
            tokens_.push_back(notify::NotificationCenter::defaultCenter().addObserver(
                name, [log = log_, name, self = std::this_thread::get_id()](const Dictionary& info) {
                    Heard h;
                    h.kind = name;
                    auto d = info.find(kPQNotificationDeviceKey);
                    if (d != info.end() && d->second.isDictionary())
                        h.pairingID = PQDevice(d->second.asDictionary()).pairingID();
                    // Posted on the thread that heard of it, never the test's own.
                    h.ok = std::this_thread::get_id() != self;
                    log->add(h);
                }));
        registry_ = &PQPairedDeviceRegistry::resetForTesting();
    }
    void TearDown() override {
        for (auto t : tokens_)
            notify::NotificationCenter::defaultCenter().removeObserver(t);
    }

    size_t countFor(const char* name, const std::string& id) {
        size_t n = 0;
        for (const auto& h : log_->all())
            n += h.kind == name && h.pairingID == id;
        return n;
    }

    std::vector<notify::NotificationCenter::Token> tokens_;
    PQPairedDeviceRegistry* registry_ = nullptr;
};

TEST_F(HOPPairingTest, FirstConnectPairsAndActivatesOnceAndAReconnectIsNoNewPair) {
    pair(kPhoneA, "Anna's phone");
    ASSERT_TRUE(log_->waitKind(PQPairedDeviceRegistryDeviceDidBecomeActive, kPhoneA));
    pair(kPhoneA, "Anna's phone");
    // A second phone's pairing comes after whatever the reconnect could have caused.
    pair(kPhoneB, "Ben's phone");
    ASSERT_TRUE(log_->waitKind(PQPairedDeviceRegistryDeviceDidPairNotification, kPhoneB));

    EXPECT_EQ(countFor(PQPairedDeviceRegistryDeviceDidPairNotification, kPhoneA), 1u);
    EXPECT_EQ(countFor(PQPairedDeviceRegistryDeviceDidBecomeActive, kPhoneA), 1u);
    EXPECT_EQ(countFor(PQPairedDeviceRegistryDeviceDidBecomeActive, kPhoneB), 0u)
        << "a second phone pairs inactive";
    for (const auto& h : log_->all())
        EXPECT_TRUE(h.ok) << h.kind << " posted on the test's thread";

    auto active = registry_->getActivePairedDevice();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->valueForProperty(PQDevicePropertyPairingID), Value(*Uuid::parse(kPhoneA)));
    EXPECT_EQ(active->valueForProperty(PQDevicePropertyName), Value("Anna's phone"));
    EXPECT_EQ(active->valueForProperty(PQDevicePropertyProductType), Value("Phone9,1"));
    EXPECT_EQ(registry_->getPairedDevices().size(), 2u);
    auto byID = registry_->deviceForPairingID(*Uuid::parse(kPhoneB));
    ASSERT_TRUE(byID);
    EXPECT_EQ(registry_->deviceForBTDeviceID(byID->bluetoothID())->pairingID(), kPhoneB);

    bool ran = false;
    registry_->waitForPairingStorePathPairingID(
        [&](const std::string& path, const std::optional<Uuid>& id) {
            ran = true;
            EXPECT_EQ(id, Uuid::parse(kPhoneA));
            EXPECT_TRUE(std::filesystem::is_directory(path)) << path;
            EXPECT_EQ(Value(path), active->valueForProperty(PQDevicePropertyLocalPairingDataStorePath));
        });
    EXPECT_TRUE(ran) << "the completion runs before the call returns";
}

// A phone that says hello and leaves at once can have its hello read after its next
// connection's: the late hello from the older connection must not displace the newer link.
TEST_F(HOPPairingTest, AHelloReadLateFromAnOlderConnectionLeavesTheNewerLink) {
    pair(kPhoneA);
    auto older = phone::PhoneLink::connectAt(DevicePath(hop::kHOPLinkSocketPath));
    ASSERT_TRUE(older.ok());
    auto newer = phone::PhoneLink::connectAt(DevicePath(hop::kHOPLinkSocketPath));
    ASSERT_TRUE(newer.ok());
    ASSERT_TRUE((*newer)->hello(kPhoneA, "Phone").ok());
    ASSERT_TRUE((*newer)->awaitPaired().ok());

    ASSERT_TRUE((*older)->hello(kPhoneA, "Phone").ok());
    EXPECT_TRUE((*older)->waitClosed()) << "the older connection stays open";
    EXPECT_FALSE((*newer)->waitClosed(std::chrono::milliseconds(200))) << "the newer link was closed";
}

TEST_F(HOPPairingTest, SwitchTellsClientsFirstThenInactiveThenActiveAndDropsTheOldPhone) {
    pair(kPhoneA);
    pair(kPhoneB);
    ASSERT_TRUE(log_->waitKind(PQPairedDeviceRegistryDeviceDidPairNotification, kPhoneB));
    auto service = open();
    ASSERT_TRUE(service);

    auto r = phone({"switch", "--id", kPhoneB});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(log_->waitKind(PQPairedDeviceRegistryDeviceDidBecomeActive, kPhoneB));
    std::vector<std::string> order;
    for (const auto& h : log_->all())
        if (h.kind == "switch" || h.kind == PQPairedDeviceRegistryDeviceDidBecomeInactive ||
            (h.kind == PQPairedDeviceRegistryDeviceDidBecomeActive && h.pairingID == kPhoneB))
            order.push_back(h.kind + ":" + h.pairingID);
    EXPECT_EQ(order, (std::vector<std::string>{
                         std::string("switch:") + kPhoneB,
                         std::string(PQPairedDeviceRegistryDeviceDidBecomeInactive) + ":" + kPhoneA,
                         std::string(PQPairedDeviceRegistryDeviceDidBecomeActive) + ":" + kPhoneB}));
    EXPECT_EQ(registry_->getActivePairedDevice()->pairingID(), kPhoneB);

    // The old phone's message is dropped and it hears so; the new one's arrives.
    auto old = phone({"send", "--id", kPhoneA, "--service", kService, "--message", "from=A"});
    EXPECT_EQ(old.exitCode, 2) << old.err;
    auto answer = printed(old.out);
    ASSERT_EQ(answer.size(), 1u) << old.out;
    EXPECT_EQ(answer[0]["ok"], Value(false));
    EXPECT_EQ(answer[0]["code"], Value(38));
    auto fresh = phone({"send", "--id", kPhoneB, "--service", kService, "--message", "from=B"});
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    ASSERT_TRUE(log_->waitKind("message"));
    EXPECT_EQ(log_->count("message"), 1u);
    EXPECT_EQ(log_->waitKind("message")->pairingID, kPhoneB);

    // And the watch's sends go to the new phone only.
    std::string id;
    Error error;
    ASSERT_TRUE(service->sendMessage(Dictionary{{"to", "B"}}, {hop::HOPDefaultPairedDevice}, 200,
                                     {}, &id, &error));
    auto onB = phone({"expect", "--id", kPhoneB});
    ASSERT_EQ(onB.exitCode, 0) << onB.err;
    EXPECT_EQ(printed(onB.out).at(0)["identifier"], Value(id));
}

// The phone names the pairing only when asked to: a later command keeps the name it has.
TEST_F(HOPPairingTest, AHelloRenamesThePairingOnlyWhenItGivesAName) {
    pair(kPhoneA, "Anna's phone");
    auto service = open();
    ASSERT_TRUE(service);
    auto nameOnWatch = [&] {
        for (const auto& d : service->devices())
            if (d.uniqueIDOverride == kPhoneA)
                return d.name;
        return std::string("(not paired)");
    };
    ASSERT_EQ(phone({"switch", "--id", kPhoneA}).exitCode, 0);
    EXPECT_EQ(nameOnWatch(), "Anna's phone");
    ASSERT_EQ(phone({"switch", "--id", kPhoneA, "--name", "Anna's new phone"}).exitCode, 0);
    EXPECT_EQ(nameOnWatch(), "Anna's new phone");
}

TEST_F(HOPPairingTest, UnpairNotifiesAndTheRegistrySurvivesAReboot) {
    pair(kPhoneA);
    pair(kPhoneB, "Ben's phone");
    ASSERT_TRUE(log_->waitKind(PQPairedDeviceRegistryDeviceDidPairNotification, kPhoneB));
    // Phone B stays connected through its unpairing.
    auto b = phone::PhoneLink::connectAt(DevicePath(hop::kHOPLinkSocketPath));
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE((*b)->hello(kPhoneB, "Ben's phone").ok());
    ASSERT_TRUE((*b)->awaitPaired().ok());
    ASSERT_TRUE((*b)->unpair(kPhoneB).ok());
    ASSERT_TRUE(log_->waitKind(PQPairedDeviceRegistryDeviceDidUnpairNotification, kPhoneB));
    EXPECT_EQ(registry_->getPairedDevices().size(), 1u);
    EXPECT_FALSE(registry_->deviceForPairingID(*Uuid::parse(kPhoneB)));

    // A phone no longer paired is not heard: its send is dropped and fails.
    auto s = open();
    ASSERT_TRUE(s);
    auto id = (*b)->sendMessage(kService, Dictionary{{"x", 1}});
    ASSERT_TRUE(id.ok());
    auto ack = (*b)->ackFor(*id);
    ASSERT_TRUE(ack);
    EXPECT_FALSE(ack->ok);
    EXPECT_EQ(ack->code, hop::kHOPErrorInactiveDevice);
    b->reset();

    auto rebooted = device_.reboot();
    ASSERT_TRUE(rebooted.ok()) << rebooted.error().description();
    ASSERT_TRUE(waitForHopd());
    auto& after = PQPairedDeviceRegistry::resetForTesting();
    auto devices = after.getPairedDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->pairingID(), kPhoneA);
    ASSERT_TRUE(after.getActivePairedDevice());
    EXPECT_EQ(after.getActivePairedDevice()->pairingID(), kPhoneA);
    EXPECT_FALSE(after.deviceForPairingID(*Uuid::parse(kPhoneB)));
}

} // namespace
} // namespace hoptest

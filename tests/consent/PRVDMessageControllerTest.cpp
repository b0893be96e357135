// The paired-device message controller: the type every send carries, and received
// dictionaries dispatched by their type, the others dropped.
#include "consent/PRVDMessageController.h"
#include "consent/sync/PRVDSyncRequestAccessAction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using namespace grantd;
using platform::Dictionary;
using platform::Value;

// Replaces only the transport step: the public sendMessage still runs the base class logic, and
// the dictionary it would have sent is kept for comparison.
class RecordingController : public PRVDMessageController {
public:
    static std::shared_ptr<RecordingController> make() {
        std::shared_ptr<RecordingController> c(new RecordingController);
        // A controller whose init() fails is returned as null, which the ASSERT_TRUE in each test
        // catches.
        return c->init() ? c : nullptr;
    }
    std::vector<Dictionary> sent;

protected:
    std::optional<std::string> _sendMessage(const Dictionary& message, SendHandler) override {
        sent.push_back(message);
        return "message-1";
    }
};

TEST(PRVDMessageControllerTest, ASendCarriesItsTypeAndANilTypeSendsNothing) {
    auto controller = RecordingController::make();
    ASSERT_TRUE(controller);
    PRVDSyncRequestAccessAction request("kPRVServiceCamera", std::nullopt, "com.example.app", 0);
    EXPECT_EQ(controller->sendMessage(request.hopMessageDictionary(),
                                      std::string(kPRVDSyncMessageTypeSlaveAccessRequestForService), {}),
              std::optional<std::string>("message-1"));
    ASSERT_EQ(controller->sent.size(), 1u);
    // Compares the whole dictionary, so an extra key fails too. The nullopt passed to the request
    // must leave no key behind, and the type is added beside the action's own three keys.
    EXPECT_EQ(controller->sent[0],
              (Dictionary{{"PRVDSyncAccessActionServiceIdentifierKey", "kPRVServiceCamera"},
                          {"PRVDSyncAccessActionSlaveClientIdentifierKey", "com.example.app"},
                          {"PRVDSyncAccessActionClientTypeKey", int64_t(0)},
                          {"PRVDMessageTypeKey", "PRVDSyncMessageTypeSlaveAccessRequestForService"}}));
    bool called = false;
    // Without a type the result is empty, nothing reaches _sendMessage, and the handler is not
    // called to report it.
    EXPECT_FALSE(controller->sendMessage({}, std::nullopt, [&](const auto&) { called = true; }));
    EXPECT_EQ(controller->sent.size(), 1u);
    EXPECT_FALSE(called);
}

TEST(PRVDMessageControllerTest, ReceivedMessagesWithoutARegisteredTypeAreDropped) {
    auto controller = RecordingController::make();
    ASSERT_TRUE(controller);
    std::mutex mutex;
    std::vector<Dictionary> handled;
    controller->setIncomingMessageType(std::string("T1"), [&](const Dictionary& message) {
        std::lock_guard lock(mutex);
        handled.push_back(message);
    });
    // Registering under no type must have no effect; otherwise the message without a type below
    // could reach this handler and fail the test.
    controller->setIncomingMessageType(std::nullopt, [&](const Dictionary&) { FAIL(); });
    const Dictionary good{{"PRVDMessageTypeKey", "T1"}, {"x", int64_t(1)}};
    const Dictionary cases[] = {
        {{"x", int64_t(1)}},                       // no type
        {{"PRVDMessageTypeKey", int64_t(7)}},      // a type that is no string
        {{"PRVDMessageTypeKey", "T2"}},            // an unregistered type
        good,
    };
    for (const auto& message : cases)
        controller->receivedMessage(message, "hop-device:phone");
    // Handlers run on the controller's queue. The empty block waits for the work queued before it,
    // so the check below sees each delivery.
    controller->queue()->sync([] {});
    {
        // The scope frees the mutex before the next message, whose handler would need it if it
        // were still registered.
        std::lock_guard lock(mutex);
        EXPECT_EQ(handled, std::vector<Dictionary>{good});
    }
    // An empty handler removes the type.
    controller->setIncomingMessageType(std::string("T1"), {});
    controller->receivedMessage(good, "hop-device:phone");
    controller->queue()->sync([] {});
    std::lock_guard lock(mutex);
    // Still the one delivery from the first round.
    EXPECT_EQ(handled.size(), 1u);
}

} // namespace

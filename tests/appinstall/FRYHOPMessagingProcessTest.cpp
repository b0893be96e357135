// The messenger in this process over hopd on a fresh device, the phone on the link, and a
// manual clock for the reply time-outs.
#include "appinstall/FRYErrors.h"
#include "appinstall/FRYHOPMessaging.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

using appinstall::FRYHOPMessage;
using appinstall::FRYHOPMessaging;
using platform::Dictionary;

constexpr const char* kPhone = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";
constexpr const char* kService = "com.velbin.private.quorl.appsyncferry";

// Keeps what the delegate is told. The messenger calls it from outside the test's thread, so both
// sides take the mutex around messages.
struct Heard : appinstall::FRYHOPMessagingDelegate {
    void incomingMessage(const FRYHOPMessage& m, const std::string&) override {
        std::lock_guard lock(mutex);
        messages.push_back(m);
    }
    std::mutex mutex;
    std::vector<FRYHOPMessage> messages;
};

class FRYHOPMessagingProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        ASSERT_TRUE(device_.start().ok());
        ASSERT_TRUE(testsupport::waitUntil([] {
            return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        }, std::chrono::seconds(20)));
        ASSERT_EQ(device_.pairPhone({"--id", kPhone}).exitCode, 0);
        auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        link_ = std::move(*link);
        ASSERT_TRUE(link_->hello(kPhone, "Phone").ok());
        // A messenger of its own: the process's registered one would outlive this device.
        messenger_ = FRYHOPMessaging::initWithServiceName(kService);
        ASSERT_TRUE(messenger_);
        messenger_->setDelegate(heard_);
        // The manual clock goes in last, after the waits for hopd and the phone's greeting. From
        // here on the reply time-outs move only when a test calls advance().
        clock_ = platform::Clock::installManual();
    }
    void TearDown() override { clock_.reset(); }

    // A request with a handler that counts its calls; the phone's view of it.
    phone::LinkSend request(const Dictionary& message, double timeout) {
        // The handler runs later and writes into this fixture, so it takes mutex_. It records the
        // reply and the error side by side, which lets a test see which of the two a request ended
        // with, and a second call would show as another entry.
        messenger_->sendMessage(message, std::nullopt, 200, timeout, "test", [this](const auto& reply, const auto& error) {
            std::lock_guard lock(mutex_);
            replies_.push_back({reply, error});
        });
        auto sent = link_->nextSend();
        EXPECT_TRUE(sent);
        // If no send arrived, the EXPECT has failed already and an empty LinkSend keeps the caller
        // from reading an empty optional.
        return sent.value_or(phone::LinkSend{});
    }
    size_t replyCount() {
        std::lock_guard lock(mutex_);
        return replies_.size();
    }
    // Runs f on the messenger's internal queue and waits for it, so state kept on that queue is
    // read there. With an f that does nothing it serves as a barrier for work queued earlier. It
    // must not be called from that queue, where the wait could never end.
    template <class T> T onQueue(const std::function<T()>& f) {
        T out{};
        messenger_->internalQueue()->sync([&] { out = f(); });
        return out;
    }
    // Plays the phone's whole part: it acknowledges the send, then sends a message of its own
    // whose inResponseTo names that send. That identifier is what leads the messenger to the
    // waiting handler.
    void answer(const phone::LinkSend& sent, const Dictionary& reply) {
        ASSERT_TRUE(link_->ack(sent.identifier, true).ok());
        phone::SendOptions options;
        options.inResponseTo = sent.identifier;
        auto id = link_->sendMessage(kService, reply, options);
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(link_->ackFor(*id));
    }

    // Members are destroyed in reverse order, so the device, declared first, outlasts the link and
    // the messenger that talk to its hopd.
    testsupport::Device device_{testsupport::DeviceOptions{}};
    std::unique_ptr<phone::PhoneLink> link_;
    std::shared_ptr<FRYHOPMessaging> messenger_;
    std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
    std::unique_ptr<platform::ManualClock> clock_;
    std::mutex mutex_;
    std::vector<std::pair<std::optional<FRYHOPMessage>, std::optional<platform::Error>>> replies_;
};

TEST_F(FRYHOPMessagingProcessTest, OneMessengerIsRegisteredPerServiceName) {
    auto registered = FRYHOPMessaging::messagerWithHOPServiceName(kService);
    ASSERT_TRUE(registered);
    // Asking twice for one name gives the same object, while the fixture's messenger, made by
    // initWithServiceName, is a separate one and is not registered.
    EXPECT_EQ(FRYHOPMessaging::messagerWithHOPServiceName(kService), registered);
    EXPECT_NE(registered, messenger_);
}

TEST_F(FRYHOPMessagingProcessTest, ARequestTimesOutAfterItsTimeoutAndThirtySecondsTruncated) {
    installhelpertest::ZELogCapture log;
    auto sent = request({{"T", 15}}, 10.7);
    EXPECT_EQ(platform::getOr<bool>(sent.options, platform::hop::HOPSendMessageOptionExpectsPeerResponseKey, false), true);
    // The option sent to hopd keeps the full 10.7. Only the messenger's own wait is cut to whole
    // seconds: 10.7 + 30 = 40.7 becomes 40, so nothing has happened at 39 and the handler runs at
    // 40.
    EXPECT_EQ(platform::getOr<double>(sent.options, platform::hop::HOPSendMessageOptionTimeoutKey, 0), 10.7);
    ASSERT_TRUE(link_->ack(sent.identifier, true).ok());
    onQueue<bool>([] { return true; }); // the send's time-out is armed before the clock moves
    clock_->advance(std::chrono::seconds(39));
    // Passing through the queue again gives a time-out that fired too early the chance to run
    // before the replies are counted.
    onQueue<bool>([] { return true; });
    EXPECT_EQ(replyCount(), 0u);
    clock_->advance(std::chrono::seconds(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return replyCount() == 1; }));
    {
        std::lock_guard lock(mutex_);
        ASSERT_TRUE(replies_[0].second);
        EXPECT_EQ(replies_[0].second->code(), 26);
    }
    EXPECT_FALSE(onQueue<bool>([&] { return messenger_->holdsTransaction(); }));
    // A reply after the time-out is logged and dropped.
    answer(sent, {{"T", 16}});
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.has("but no reply handler available", 3); }));
    EXPECT_EQ(replyCount(), 1u);
    std::lock_guard lock(heard_->mutex);
    EXPECT_TRUE(heard_->messages.empty());
}

TEST_F(FRYHOPMessagingProcessTest, TheTransactionLastsWhileAnyRequestWaits) {
    auto first = request({{"T", 15}}, 30);
    auto second = request({{"T", 17}}, 30);
    EXPECT_TRUE(onQueue<bool>([&] { return messenger_->holdsTransaction(); }));
    answer(first, {{"T", 16}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return replyCount() == 1; }));
    // One of the two requests is still waiting, so the first reply must not release the
    // transaction; it goes only after the second.
    EXPECT_TRUE(onQueue<bool>([&] { return messenger_->holdsTransaction(); }));
    answer(second, {{"T", 18}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return replyCount() == 2; }));
    EXPECT_FALSE(onQueue<bool>([&] { return messenger_->holdsTransaction(); }));
    std::lock_guard lock(mutex_);
    ASSERT_TRUE(replies_[0].first && replies_[1].first);
    EXPECT_EQ(replies_[0].first->message(), (Dictionary{{"T", 16}}));
    EXPECT_EQ(replies_[1].first->message(), (Dictionary{{"T", 18}}));
    EXPECT_FALSE(replies_[0].second || replies_[1].second);
    // Neither reply reached the delegate, and nothing runs again at the time-out.
    clock_->advance(std::chrono::seconds(120));
    onQueue<bool>([] { return true; });
    // The lock taken above is still held, so replies_ is read directly; replyCount() would lock
    // the same mutex again and never return.
    EXPECT_EQ(replies_.size(), 2u);
}

TEST_F(FRYHOPMessagingProcessTest, AFailedSendEndsItsRequestOnceOrLogsOneLine) {
    installhelpertest::ZELogCapture log;
    auto sent = request({{"T", 19}}, 30);
    ASSERT_TRUE(link_->ack(sent.identifier, false, 5).ok());
    ASSERT_TRUE(testsupport::waitUntil([&] { return replyCount() == 1; }));
    // A time-out still armed for this request would fall due at 30 + 30 = 60 seconds. The count
    // staying at one shows that the failed send also ended the wait.
    clock_->advance(std::chrono::seconds(60));
    onQueue<bool>([] { return true; });
    EXPECT_EQ(replyCount(), 1u);
    // Without a handler: one line, nothing called.
    messenger_->sendMessage({{"T", 4}}, std::nullopt, 200, 30, "added apps", nullptr);
    auto plain = link_->nextSend();
    ASSERT_TRUE(plain);
    // The default is true here, so a missing option fails the check: a send without a handler has
    // to say outright that it expects no response.
    EXPECT_EQ(platform::getOr<bool>(plain->options, platform::hop::HOPSendMessageOptionExpectsPeerResponseKey, true), false);
    ASSERT_TRUE(link_->ack(plain->identifier, false, 5).ok());
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.has("Error occurred sending message " + plain->identifier, 3); }));
    EXPECT_EQ(replyCount(), 1u);
}

TEST_F(FRYHOPMessagingProcessTest, TheDelegateHearsRequestsAndOnlyThoseExpectingAnAnswerGetOne) {
    installhelpertest::ZELogCapture log;
    phone::SendOptions expects;
    expects.expectsPeerResponse = true;
    // Two messages, and only the first expects an answer. The test relies on the delegate hearing
    // them in this order when it replies to messages[0] and messages[1].
    ASSERT_TRUE(link_->sendMessage(kService, {{"T", 1}}, expects).ok());
    ASSERT_TRUE(link_->sendMessage(kService, {{"T", 3}}).ok());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(heard_->mutex);
        return heard_->messages.size() == 2;
    }));
    std::vector<FRYHOPMessage> messages;
    {
        std::lock_guard lock(heard_->mutex);
        messages = heard_->messages;
    }
    messenger_->sendResponse({{"T", 2}}, messages[0], 200, 30, "reunion sync response");
    auto answered = link_->nextSend();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->payload, platform::Value(Dictionary{{"T", 2}}));
    // The answer carries the identifier from the request's context, which is what ties the two
    // together for the phone.
    EXPECT_EQ(answered->incomingResponseIdentifier, messages[0].hopContext().outgoingResponseIdentifier);
    messenger_->sendResponse({{"T", 5}}, messages[1], 200, 30, "deletion response");
    // The refusal is waited for in the log first, so the short wait for a send starts when the
    // messenger has already dealt with the second response.
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.has("Reply attempted to message that did not expect peer response", 3); }));
    EXPECT_FALSE(link_->nextSend(std::chrono::milliseconds(300)));
}

} // namespace

// ZULMessaging against hopd on a fresh device, with the simulated phone's link driven from
// this program, which is signed as the watch client with the mutation service entitled.
#include "calendarsync/ZULLog.h"
#include "calendarsync/ZULMessaging.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/calendarsync/ZULLogLines.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/calendarsync/PairedPhoneSupport.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

namespace fs = std::filesystem;
using platform::Data;
using platform::Dictionary;
using platform::Value;

constexpr const char* kService = "com.velbin.private.quorl.agendakitmutation";
constexpr const char* kPhone = "5B2E8C41-7D3A-4F19-A6E2-0C9B4D7F1E38";

Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

// Builds the expected frame with the same function the product uses, so these tests compare
// routing and content. The byte layout itself has to be pinned elsewhere by literal bytes.
Data wire(const std::string& type, const std::string& content) {
    return ZULMessaging::_makeWireMessageType(type, bytes(content));
}

// The messages a handler saw, with what a file held while it ran.
class Handled {
public:
    // The returned callback holds a raw pointer to this object, so the object must be alive
    // whenever the handler runs. The file is read inside the handler because the kept copy is
    // removed once the handler ends.
    ZULMessaging::Handler handler() {
        return [this](const std::shared_ptr<ZULMessage>& m) {
            std::string content;
            if (m->path()) {
                std::ifstream in(*m->path());
                content.assign(std::istreambuf_iterator<char>(in), {});
            }
            std::lock_guard lock(mutex_);
            seen_.push_back({m, content});
            changed_.notify_all();
        };
    }
    // Returns what has been seen after at most 20 seconds, which may be fewer than n, so callers
    // assert the size before indexing.
    std::vector<std::pair<std::shared_ptr<ZULMessage>, std::string>> waitFor(size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.size() >= n; });
        return seen_;
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::shared_ptr<ZULMessage>, std::string>> seen_;
};

class ZULMessagingProcessTest : public ::testing::Test {
protected:
    ZULMessagingProcessTest()
        : device_(testsupport::DeviceOptions{true, testsupport::kTestTimeScale}) {}

    void SetUp() override {
        // A fatal assertion inside the helper returns only from the helper. The wrapper turns it
        // into a return from SetUp, so link_ is not used after a failed start.
        ASSERT_NO_FATAL_FAILURE(calendarsynctest::startWithPairedPhone(device_, kPhone, link_));
        link_->setSpoolDirectory(files_.file(""));
        messaging_ = ZULMessaging::initWithHOPServiceName(kService, facility_);
        ASSERT_TRUE(messaging_);
    }
    // The time scale belongs to the process and one test changes it, so each test ends by setting
    // it back to real time.
    void TearDown() override { platform::Clock::setScaleForTesting(1.0); }

    // Sends a request and waits for its completion: the send identifier.
    std::optional<std::string> request(std::shared_ptr<ZULMessage> message,
                                       ZULMessaging::Handler onReply = nullptr) {
        std::promise<std::optional<std::string>> sent;
        messaging_->sendMessage(std::move(message), std::move(onReply),
                                [&](const auto&, const auto& identifier) { sent.set_value(identifier); });
        auto future = sent.get_future();
        // Nullopt has two sources: no completion within 20 seconds, or a completion that carried
        // no identifier. Callers treat both as a failed send.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return std::nullopt;
        return future.get();
    }

    // The phone's next take of a watch send, answered done.
    std::optional<phone::LinkSend> phoneReceives() {
        // The acknowledgement goes out only when a send was taken. An empty result is passed on
        // for the caller to assert.
        auto s = link_->nextSend();
        if (s)
            link_->ack(s->identifier, true);
        return s;
    }

    // Returns void because the fatal assertions need it. A failure here ends this helper but not
    // the calling test.
    void phoneReplies(const std::string& to, const Data& data) {
        phone::SendOptions options;
        options.inResponseTo = to;
        auto id = link_->sendData(kService, data, options);
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(link_->ackFor(*id));
    }

    // Members are destroyed in reverse order: the fixture lets go of messaging_ first, while the
    // log capture, the phone link and the device still exist. Keep device_ at the top when adding
    // members.
    testsupport::Device device_;
    testsupport::TempDir files_{"zulmsg-phone"};
    calendarsynctest::ZULLogLines lines_;
    std::unique_ptr<phone::PhoneLink> link_;
    std::shared_ptr<ZULLogFacility> facility_ =
        std::make_shared<ZULLogFacility>("com.velbin.agendakitsync", "backchannel");
    std::shared_ptr<ZULMessaging> messaging_;
};

TEST_F(ZULMessagingProcessTest, SendsMadeBeforeResumeLeaveAfterItInOrderAsFrames) {
    // Atomic because completions may run on another thread while the test thread reads the count.
    std::atomic<int> completed{0};
    const char* contents[] = {"abc", "second", "third"};
    for (const char* content : contents) {
        auto m = ZULMessage::initWithData(bytes(content));
        m->setMsgType("setRemCom");
        messaging_->sendMessage(m, nullptr, [&](const auto&, const auto&) { ++completed; });
    }
    // Still suspended: not one send has run.
    messaging_->queue()->async([] {});
    EXPECT_EQ(completed.load(), 0);
    messaging_->resume();
    // Takes the sends one by one in the order they were made. A reordered queue would show as a
    // payload mismatch, since each content differs.
    for (const char* content : contents) {
        auto s = phoneReceives();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->type, "data");
        EXPECT_EQ(s->payload, Value(wire("setRemCom", content)));
        EXPECT_EQ(s->priority, 200);
        // No reply handler was given, yet the phone is asked for a response.
        EXPECT_TRUE(s->expectsPeerResponse);
        EXPECT_EQ(s->options["HOPSendMessageOptionTimeoutKey"], Value(300.0));
        EXPECT_EQ(s->options["HOPSendMessageOptionEncryptPayloadKey"], Value(true));
        EXPECT_EQ(s->options["HOPSendMessageOptionAllowCloudDeliveryKey"], Value(false));
    }
    // Four bytes of type length, nine of "setRemCom", four of content length and three of "abc"
    // make 20.
    EXPECT_EQ(wire("setRemCom", "abc").size(), 20u);
    // The completions are awaited because taking and acknowledging a send on the phone's side does
    // not mean that its completion has already run here.
    EXPECT_TRUE(testsupport::waitUntil([&] { return completed == 3; }));
}

TEST_F(ZULMessagingProcessTest, AReplyRunsItsHandlerOnceAndASecondIsLoggedAndDropped) {
    messaging_->setPriority(300);
    messaging_->resume();
    Handled replies;
    auto m = ZULMessage::initWithData(bytes("snooze"));
    m->setMsgType("setAlmSno");
    // The identifier must be known before the phone answers, since the reply names it to find the
    // handler.
    auto id = request(m, replies.handler());
    ASSERT_TRUE(id);
    auto s = phoneReceives();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->identifier, *id);
    // The priority set before resuming travels with the send: 300 here, where the test without
    // setPriority sees 200.
    EXPECT_EQ(s->priority, 300);
    phoneReplies(*id, wire("setAlmSno", "done"));
    auto seen = replies.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first->msgType(), "setAlmSno");
    EXPECT_EQ(seen[0].first->data(), bytes("done"));
    // The first reply used up the handler stored for this identifier, so a second reply with the
    // same identifier finds none.
    phoneReplies(*id, wire("setAlmSno", "again"));
    // Waiting for the log line first makes the count below meaningful: by then the second reply
    // has been processed, so a second handler run would not merely be late.
    EXPECT_TRUE(lines_.waitFor("Incoming reply message but no handler registered."));
    EXPECT_EQ(replies.count(), 1u);
}

TEST_F(ZULMessagingProcessTest, AReplyAfterSixHundredSecondsFindsNoHandler) {
    // Shortens waiting in this process. It must be set before the request, so that the reply's
    // lifetime and the sleep below are measured on the same scaled clock.
    platform::Clock::setScaleForTesting(testsupport::kTestTimeScale);
    messaging_->resume();
    Handled replies;
    auto m = ZULMessage::initWithData(bytes("x"));
    m->setMsgType("deleEvent");
    auto id = request(m, replies.handler());
    ASSERT_TRUE(id);
    ASSERT_TRUE(phoneReceives());
    // Scaled: a few real seconds past the reply's lifetime.
    platform::Clock::sleepFor(std::chrono::seconds(720));
    phoneReplies(*id, wire("deleEvent", "late"));
    EXPECT_TRUE(lines_.waitFor("Incoming reply message but no handler registered."));
    EXPECT_EQ(replies.count(), 0u);
}

TEST_F(ZULMessagingProcessTest, ARequestFromThePhoneIsAnsweredWithItsIdentifier) {
    Handled requests;
    messaging_->registerMessageType("setParStt", requests.handler());
    messaging_->resume();
    auto id = link_->sendData(kService, wire("setParStt", "accept"));
    ASSERT_TRUE(id.ok());
    auto seen = requests.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    // The identifier the phone got for its own send arrives as the message's responseIdentifier.
    // It is the link between the request and the answer: reply() takes it from the original
    // message and the outgoing send carries it back.
    EXPECT_EQ(seen[0].first->responseIdentifier(), *id);
    std::promise<std::optional<std::string>> sent;
    messaging_->reply(ZULMessage::initWithData(bytes("ok")), seen[0].first,
                      [&](const auto&, const auto& identifier) { sent.set_value(identifier); });
    EXPECT_TRUE(sent.get_future().get());
    auto s = phoneReceives();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->incomingResponseIdentifier, *id);
    // An answer asks for no further response, unlike a request sent with sendMessage, which does
    // so even when no reply handler is given.
    EXPECT_FALSE(s->expectsPeerResponse);
    // The answer was given no type, so its frame is four zero bytes, the content length 2 in four
    // bytes and then "ok", ten bytes in all.
    EXPECT_EQ(s->payload, Value(ZULMessaging::_makeWireMessageType(std::nullopt, bytes("ok"))));
}

TEST_F(ZULMessagingProcessTest, AFileWithANullTypeCarriesAnEmptyMsgType) {
    messaging_->resume();
    const std::string path = files_.file("outgoing.ics");
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the send reads the file.
    std::ofstream(path) << "BEGIN:VCALENDAR";
    auto id = request(ZULMessage::initWithFile(path));
    ASSERT_TRUE(id);
    auto s = phoneReceives();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->identifier, *id);
    EXPECT_EQ(s->type, "resource");
    // The key is present with an empty string. Comparing the whole dictionary also shows that no
    // other metadata is added.
    EXPECT_EQ(s->metadata, (Dictionary{{"msgType", ""}}));
}

TEST_F(ZULMessagingProcessTest, IncomingFilesFindTheirHandlerByTypeAndTheCopyGoesAfterIt) {
    Handled files;
    messaging_->registerMessageType("deleEvent", files.handler());
    messaging_->resume();
    const std::string path = files_.file("incoming.ics");
    std::ofstream(path) << "BEGIN:VEVENT";
    // The metadata has no msgType, so no handler can be found, although one is registered for
    // another type.
    auto other = link_->sendResource(kService, path, {{"other", "x"}});
    ASSERT_TRUE(other.ok()) << other.error().description();
    // Waits until the first file has been turned away before sending the second, so the single
    // entry expected below can only come from the typed file.
    EXPECT_TRUE(lines_.waitFor("Can't find a handler for this message"));
    ASSERT_TRUE(link_->sendResource(kService, path, {{"msgType", "deleEvent"}}).ok());
    auto seen = files.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, "BEGIN:VEVENT");
    const fs::path kept = *seen[0].first->path();
    // The kept file lies in a directory of its own beneath the temporary one, hence two parent
    // steps. Both sides are resolved through links, so the comparison does not depend on how the
    // path is spelled.
    EXPECT_EQ(fs::canonical(kept.parent_path().parent_path()),
              fs::canonical(device_.hostPath("/tmp")));
    // The recorder wakes this thread while the handler is still running, so the removal is polled
    // for. It follows the end of the handler and not the release of the message, which seen still
    // holds.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !fs::exists(kept.parent_path()); }));
    // Nothing stays behind in hopd's spool or the temporary directory.
    EXPECT_TRUE(fs::is_empty(device_.hostPath("/private/tmp")));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return fs::is_empty(device_.hostPath(platform::hop::kHOPSpoolDirectory)); }));
}

} // namespace

// The socket manager against hopd on a fresh device: the phone asks for a stream over the
// conduit's service, the manager opens it and every frame reaches the delegate on its queue.
#include "appinstall/FRYHOPSocketManager.h"
#include "appinstall/FRYSocket.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

using appinstall::FRYHOPSocketManager;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;

constexpr const char* kPhoneA = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";
constexpr const char* kPhoneB = "9A8B7C6D-5E4F-4A3B-2C1D-0E9F8A7B6C5D";

// One record serves both delegate calls, so their order relative to each other is kept. Objects
// leave code at 0, and closings leave object empty.
struct Heard {
    std::string kind; // "object" or "closed"
    Value object;
    int64_t code = 0;
    std::string description;
    bool onQueue = false;
};

// Records what the manager tells its delegate, in order, and notes at each call whether it came on
// the agreed queue. The entries are written on that queue and read from the test's thread, hence
// the mutex.
class Receiver : public appinstall::FRYHOPSocketManagerDelegateProtocol {
public:
    explicit Receiver(std::shared_ptr<platform::dispatch::Queue> queue)
        : queue_(std::move(queue)) {}
    void receivedDictionaryOrData(const Value& object) override {
        add({"object", object, 0, {}, queue_->isCurrent()});
    }
    void socketDidCloseWithError(const Error& error) override {
        add({"closed", {}, error.code(), error.localizedDescription(), queue_->isCurrent()});
    }
    // Waits (bounded) for `n` things heard.
    std::vector<Heard> waitFor(size_t n) {
        std::unique_lock lock(mutex_);
        // Gives up after 20 seconds and returns what there is, which may be fewer than n entries,
        // or more. Callers therefore check the size before they index.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return heard_.size() >= n; });
        return heard_;
    }
    std::vector<Heard> all() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void add(Heard h) {
        std::lock_guard lock(mutex_);
        heard_.push_back(std::move(h));
        changed_.notify_all();
    }
    std::shared_ptr<platform::dispatch::Queue> queue_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Heard> heard_;
};

// A frame starts with five bytes: the type, then the payload length with its lowest byte first.
// For example, header(1, 0x0102) gives 1, 2, 1, 0, 0.
Data header(uint8_t type, uint32_t length) {
    return {type, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
            uint8_t(length >> 24)};
}

// A type 1 frame is the header followed by the dictionary as a binary property list, with the
// length counting the payload only and not the five header bytes.
Data dictionaryFrame(const Dictionary& d) {
    Data payload = *platform::writeBinaryPropertyList(Value(d));
    Data bytes = header(1, uint32_t(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A request travels as a message over the service, not on a stream, so it is the bare property
// list without a frame header.
Data request(const Dictionary& d) {
    return *platform::writeBinaryPropertyList(Value(d));
}

// The whole frame must go in one send; a short count fails. MSG_NOSIGNAL turns a write to a closed
// stream into an error instead of a SIGPIPE that would end the test program.
void sendAll(int fd, const Data& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

class FRYHOPSocketManagerTest : public ::testing::Test {
protected:
    FRYHOPSocketManagerTest()
        : device_(testsupport::DeviceOptions{true, testsupport::kTestTimeScale}) {}

    void SetUp() override {
        auto added =
            device_.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath(), {}));
        ASSERT_TRUE(added.ok()) << added.error().description();
        auto started = device_.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
        ASSERT_TRUE(testsupport::waitUntil(
            [] {
                return platform::tube::UnixSocket::isLive(
                    platform::DevicePath(platform::hop::kHOPLinkSocketPath));
            },
            std::chrono::seconds(20)));
        pair(kPhoneA);
        auto link =
            phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        link_ = std::move(*link);
        ASSERT_TRUE(link_->hello(kPhoneA, "Phone").ok());
        // The receiver and the manager get the same queue, which is what lets the receiver judge
        // whether each call arrived where it was asked for.
        receiver_ = std::make_shared<Receiver>(queue_);
        manager_ = FRYHOPSocketManager::initWithDelegate(receiver_, queue_);
        ASSERT_TRUE(manager_);
    }

    // Pairs a phone through the phone tool, in a process of its own.
    void pair(const std::string& id) {
        auto r = device_.pairPhone({"--id", id, "--name", "Phone"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // The phone asks for a stream and attaches it once the watch opens it.
    platform::FileDescriptor open(phone::PhoneLink& link, const std::string& pairingID) {
        std::string uuid = platform::Uuid::random().string();
        EXPECT_TRUE(
            link.sendData(appinstall::kFRYHOPServiceName, request({{"type", 1}, {"UUID", uuid}}))
                .ok());
        auto asked = link.nextStreamRequest();
        // The watch must open a stream under the very UUID that the phone sent. If no request for
        // a stream comes, the caller gets an empty descriptor, which is why the tests check that
        // get() is not negative.
        EXPECT_EQ(asked, uuid);
        if (!asked)
            return {};
        lastStream_ = *asked;
        auto stream = link.attachStream(pairingID, *asked);
        EXPECT_TRUE(stream.ok());
        return stream.ok() ? *stream : platform::FileDescriptor();
    }

    // Declared first so that it is destroyed last, after the manager and the phone's link, which
    // both depend on its hopd.
    testsupport::Device device_;
    std::unique_ptr<phone::PhoneLink> link_;
    std::string lastStream_; // the name of the stream open() attached last
    std::shared_ptr<platform::dispatch::Queue> queue_ =
        platform::dispatch::Queue::serial("fry.receiver");
    std::shared_ptr<Receiver> receiver_;
    std::shared_ptr<FRYHOPSocketManager> manager_;
};

TEST_F(FRYHOPSocketManagerTest, ARequestOpensTheStreamAndFramesReachTheDelegateOnItsQueue) {
    auto stream = open(*link_, kPhoneA);
    ASSERT_GE(stream.get(), 0);
    sendAll(stream.get(), dictionaryFrame({{"hello", 1}}));
    // Two entries for one frame: opening a stream first reports a forced closing with code 4, even
    // though no socket was open before. Every successful open() in these tests adds that one
    // entry, and their counts allow for it.
    auto heard = receiver_->waitFor(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, "closed");
    EXPECT_EQ(heard[0].code, 4);
    EXPECT_EQ(heard[0].description, "Force-closing socket");
    EXPECT_EQ(heard[1].kind, "object");
    EXPECT_EQ(heard[1].object, Value(Dictionary{{"hello", 1}}));
    EXPECT_TRUE(heard[0].onQueue && heard[1].onQueue);
    // As the watch opened it: the transport, priority, name and time-out of a transfer.
    EXPECT_EQ(link_->streamOptions(lastStream_),
              (Dictionary{{platform::hop::HOPOpenSocketOptionTransportKey, 1},
                          {platform::hop::HOPOpenSocketOptionPriorityKey, 300},
                          {platform::hop::HOPOpenSocketOptionStreamNameKey, lastStream_},
                          {platform::hop::HOPOpenSocketOptionClientTimeoutKey, 60}}));

    // The watch's replies travel back on the same stream.
    ASSERT_TRUE(manager_->writeDictionary({{"reply", 2}}, nullptr));
    Data expected = dictionaryFrame({{"reply", 2}}), got(expected.size());
    // MSG_WAITALL holds the call until the full frame has arrived, so a reply delivered in pieces
    // still compares equal.
    ASSERT_EQ(::recv(stream.get(), got.data(), got.size(), MSG_WAITALL), ssize_t(got.size()));
    EXPECT_EQ(got, expected);
}

// The socket is read ahead of a delegate that is still busy: every frame still reaches it, in
// order, and the phone's shutdown only after them; with fewer frames than are read ahead, and
// with more.
TEST_F(FRYHOPSocketManagerTest, FramesSentWhileTheDelegateIsBusyArriveInOrderBeforeTheEnd) {
    // The receiver is never emptied, so this total runs on through both rounds. With 2 frames it
    // goes from 1 to 4 (the opening, two objects, the end); with 8 it goes from 5 to 14.
    size_t expected = 0;
    for (int frames : {2, 8}) {
        SCOPED_TRACE(frames);
        auto stream = open(*link_, kPhoneA);
        ASSERT_GE(stream.get(), 0);
        receiver_->waitFor(++expected);
        std::promise<void> release;
        // Parks the delegate's serial queue, so no callback can run until release is set. All
        // frames and the shutdown are sent in the meantime.
        queue_->async([busy = release.get_future().share()] { busy.wait(); });
        for (int i = 0; i < frames; ++i)
            sendAll(stream.get(), dictionaryFrame({{"n", i}}));
        sendAll(stream.get(), header(4, 0));
        release.set_value();
        // Index of this round's first object, since the entries before it belong to the opening
        // and to the earlier round.
        const size_t first = expected;
        expected += size_t(frames) + 1;
        auto heard = receiver_->waitFor(expected);
        ASSERT_EQ(heard.size(), expected);
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(heard[first + size_t(i)].kind, "object");
            EXPECT_EQ(heard[first + size_t(i)].object, Value(Dictionary{{"n", i}}));
        }
        EXPECT_EQ(heard.back().kind, "closed");
        EXPECT_EQ(heard.back().description, "Got shutdown packet");
    }
}

TEST_F(FRYHOPSocketManagerTest, ASecondRequestForceClosesTheFirstBeforeItsFirstFrame) {
    auto first = open(*link_, kPhoneA);
    ASSERT_GE(first.get(), 0);
    // Waits out the entry that the first opening adds by itself, so that heard[1] is surely the
    // closing caused by the second request.
    receiver_->waitFor(1);
    auto second = open(*link_, kPhoneA);
    ASSERT_GE(second.get(), 0);
    sendAll(second.get(), dictionaryFrame({{"n", 2}}));
    auto heard = receiver_->waitFor(3);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1].kind, "closed");
    EXPECT_EQ(heard[1].description, "Force-closing socket");
    EXPECT_EQ(heard[2].object, Value(Dictionary{{"n", 2}}));
    char c;
    // A result of 0 means the end of the stream with nothing before it: a forced closing sends no
    // shutdown frame, unlike resetSocket().
    EXPECT_EQ(::recv(first.get(), &c, 1, 0), 0) << "the first stream is shut";
}

// Bytes the phone sent on the stream that the watch has not read yet.
int unread(int fd) {
    // Returns -1 when the query fails, so a caller waiting for 0 does not take a failure for a
    // stream that has been read empty.
    int n = -1;
    return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

// A frame already read from the first stream waits for the busy delegate queue while the
// phone's next request replaces that stream: the next transfer must never see it.
TEST_F(FRYHOPSocketManagerTest, AFrameReadBeforeTheStreamWasReplacedIsDropped) {
    installhelpertest::ZELogCapture log;
    auto first = open(*link_, kPhoneA);
    ASSERT_GE(first.get(), 0);
    receiver_->waitFor(1);
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // Holds the delegate's queue, so that a frame already read can get no further than waiting
    // there. The block uses the test's local variables and must finish before they go.
    queue_->async([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    });
    sendAll(first.get(), dictionaryFrame({{"n", 1}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return unread(first.get()) == 0; }));
    auto second = open(*link_, kPhoneA);
    ASSERT_GE(second.get(), 0);
    sendAll(second.get(), dictionaryFrame({{"n", 2}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return unread(second.get()) == 0; }));
    // hopd having read it is not enough: the manager holds the second stream once it has
    // completed that connection, in one block of its internal queue.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Each opened stream logs this line once, so two of them mean that the second connection
        // has been completed as well.
        size_t n = 0;
        for (const auto& line : log.lines())
            n += line.message == "Connection complete";
        return n == 2;
    }));
    // The line is logged from within a block that may still be running. An empty block behind it
    // returns only when that one is done and the second stream is in place.
    manager_->internalQueue()->sync([] {});
    {
        // The flag is set under the mutex that the waiting block checks it with, so the wake-up
        // cannot fall between its check and its sleep.
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    }
    // Three entries are due: one closing for each opening, and the second stream's frame. The
    // frame with n = 1 must not be among them.
    auto heard = receiver_->waitFor(3);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1].kind, "closed");
    EXPECT_EQ(heard[2].kind, "object");
    EXPECT_EQ(heard[2].object, Value(Dictionary{{"n", 2}}));
    // Lets everything already queued for the delegate run, so that a late delivery of the dropped
    // frame would show up in the count.
    queue_->sync([] {});
    EXPECT_EQ(receiver_->all().size(), 3u);
}

TEST_F(FRYHOPSocketManagerTest, OtherRequestTypesOpenNothing) {
    installhelpertest::ZELogCapture log;
    struct Case {
        const char* name;
        Dictionary request;
        bool unknown;
    } cases[] = {
        {"type 2", {{"type", 2}, {"UUID", "u"}}, false},
        {"type 3", {{"type", 3}, {"UUID", "u"}}, true},
        {"no type", {{"UUID", "u"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = link_->sendData(appinstall::kFRYHOPServiceName, request(c.request));
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(link_->ackFor(*id));
    }
    // Of the three requests, type 3 and the one without a type log this error, while type 2 is
    // passed over without it, so the count has to be 2.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        size_t n = 0;
        for (const auto& line : log.lines())
            n += line.message == "Error: unknown message!" && line.level == 3;
        return n == 2;
    }));
    EXPECT_FALSE(link_->nextStreamRequest(std::chrono::milliseconds(100)));
    // Not even the forced closing that comes with an opening was reported, so a refused request
    // leaves any current socket alone.
    EXPECT_TRUE(receiver_->all().empty());
}

TEST_F(FRYHOPSocketManagerTest, ASenderWithoutADeviceOpensNothing) {
    installhelpertest::ZELogCapture log;
    platform::hop::HOPMessageContext context;
    context.fromID = "hop-device:nobody";
    // Calls the handler directly on the manager's internal queue, which allows a sender ID that
    // belongs to no device. As sync() waits for the block, the log can be checked straight away.
    manager_->internalQueue()->sync([&] {
        manager_->incomingData(*manager_->service(), "", request({{"type", 1}, {"UUID", "u"}}),
                               context.fromID, context);
    });
    EXPECT_TRUE(log.has("Failed to look up HOPDevice for from ID hop-device:nobody", 3));
    EXPECT_FALSE(link_->nextStreamRequest(std::chrono::milliseconds(100)));
    EXPECT_TRUE(receiver_->all().empty());
}

TEST_F(FRYHOPSocketManagerTest, ResetSocketWritesTheShutdownFrameAndTellsNobody) {
    manager_->resetSocket(); // no socket: nothing
    auto stream = open(*link_, kPhoneA);
    ASSERT_GE(stream.get(), 0);
    receiver_->waitFor(1);
    manager_->resetSocket();
    // Asks for one byte more than the frame has. With MSG_WAITALL the call can return 5 only
    // because the stream ended after those five bytes, so one read proves both the shutdown frame
    // and the end.
    Data got(6);
    EXPECT_EQ(::recv(stream.get(), got.data(), got.size(), MSG_WAITALL), 5);
    got.resize(5);
    EXPECT_EQ(got, (Data{4, 0, 0, 0, 0}));
    // Still only the entry from the opening: a reset by this side is not reported to the delegate.
    EXPECT_EQ(receiver_->all().size(), 1u);
    Error error;
    EXPECT_FALSE(manager_->writeDictionary({{"x", 1}}, &error));
    // Writing without a socket returns false and leaves the error as it was, with an empty domain,
    // so a caller cannot count on an error being filled in.
    EXPECT_EQ(error.domain(), "");
}

TEST_F(FRYHOPSocketManagerTest, ThePhonesShutdownEndsTheSocket) {
    auto stream = open(*link_, kPhoneA);
    ASSERT_GE(stream.get(), 0);
    receiver_->waitFor(1);
    sendAll(stream.get(), header(4, 0));
    auto heard = receiver_->waitFor(2);
    ASSERT_EQ(heard.size(), 2u);
    // The code is 4, the same as for a forced closing; only the description tells the two apart.
    EXPECT_EQ(heard[1].code, 4);
    EXPECT_EQ(heard[1].description, "Got shutdown packet");
    Error error;
    EXPECT_FALSE(manager_->writeDictionary({{"x", 1}}, &error));
    EXPECT_EQ(error.domain(), "") << "no socket, no error";
}

// Each bad frame must close its stream with the right code: 14 for an unknown type, 15 for a
// length or payload that will not do. The 4 GiB frame and the ping are sent as headers alone, so
// they have to be refused without waiting for the payload they announce.
TEST_F(FRYHOPSocketManagerTest, BadFramesEndOnlyThatSocket) {
    struct Case {
        const char* name;
        Data bytes;
        int64_t code;
    } cases[] = {
        {"a 4 GiB header", header(2, 0xffffffffu), 15},
        {"an unknown type", header(9, 0), 14},
        {"a dictionary that is no property list", Data{1, 3, 0, 0, 0, 'a', 'b', 'c'}, 15},
        {"a ping with a payload", header(3, 1), 15},
    };
    size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = open(*link_, kPhoneA);
        ASSERT_GE(stream.get(), 0);
        // Each case adds two entries, the opening's own and the one for the bad frame, so the
        // total reaches 8 after four cases. That the next case can open a stream at all shows that
        // the manager outlives the bad one.
        expected += 1;
        receiver_->waitFor(expected);
        sendAll(stream.get(), c.bytes);
        expected += 1;
        auto heard = receiver_->waitFor(expected);
        ASSERT_EQ(heard.size(), expected);
        EXPECT_EQ(heard.back().kind, "closed");
        EXPECT_EQ(heard.back().code, c.code);
        char byte;
        EXPECT_EQ(::recv(stream.get(), &byte, 1, 0), 0) << "the socket is shut";
    }
}

TEST_F(FRYHOPSocketManagerTest, AFailedSendReportWithoutAnErrorLogsErrorOne) {
    installhelpertest::ZELogCapture log;
    manager_->internalQueue()->sync([&] {
        // A failure without an error logs two lines: one about the missing error, and the usual
        // one with nothing after the colon. The successful m2 logs nothing.
        manager_->didSendWithSuccess(*manager_->service(), "", "m1", false, std::nullopt);
        manager_->didSendWithSuccess(*manager_->service(), "", "m2", true, std::nullopt);
    });
    EXPECT_TRUE(
        log.has("HOP called its didSend callback for failure but with a nil error message", 3));
    EXPECT_TRUE(log.has("Error occurred sending message m1 : ", 3));
    EXPECT_FALSE(log.has("m2"));
}

TEST_F(FRYHOPSocketManagerTest, AfterASwitchTheFirstPhonesRequestOpensNothing) {
    pair(kPhoneB);
    auto linkB =
        phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
    ASSERT_TRUE(linkB.ok());
    ASSERT_TRUE((*linkB)->hello(kPhoneB, "Phone B").ok());
    ASSERT_TRUE((*linkB)->switchTo(kPhoneB).ok());
    // Waits until the manager's own service sees the second phone as active. Without this, the
    // first phone's request could arrive while it still counted as the active one, and open a
    // stream.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const auto& d : manager_->service()->devices())
            if (d.isActive && d.uniqueIDOverride == kPhoneB)
                return true;
        return false;
    }));
    // The first phone's link is gone or ignored: its request opens no stream anywhere.
    link_->sendData(appinstall::kFRYHOPServiceName,
                    request({{"type", 1}, {"UUID", platform::Uuid::random().string()}}));
    // Both links are watched, as a stream opened towards the wrong phone would be just as wrong as
    // one opened towards the first.
    EXPECT_FALSE(link_->nextStreamRequest(std::chrono::milliseconds(200)));
    EXPECT_FALSE((*linkB)->nextStreamRequest(std::chrono::milliseconds(200)));
    EXPECT_TRUE(receiver_->all().empty());
    // The active phone still opens one.
    auto stream = open(**linkB, kPhoneB);
    EXPECT_GE(stream.get(), 0);
}

} // namespace

/*
 * Checks the byte layout of message frames and how a messaging object routes what arrives, with no
 * service behind it. The fixture passes a null service and plays its part: deliver() runs a
 * delegate call synchronously on the object's queue, so log lines written during the call can be
 * counted once it returns. Handlers report through a mutex and condition variable, and waitSeen()
 * waits for them. Each test has its own device root, where files arrive in spool and are kept
 * beneath tmp until their handler ends.
 */
#include "calendarsync/ZULLog.h"
#include "calendarsync/ZULMessaging.h"
#include "platform/hop/HOPConstants.h"
#include "platform/foundation/DevicePath.h"
#include "tests/calendarsync/ZULLogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::Data;
using platform::hop::HOPMessageContext;

Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

Data frame(std::initializer_list<uint8_t> raw) { return Data(raw); }

TEST(ZULMessagingFrameTest, GoldenFrames) {
    Data remCom = ZULMessaging::_makeWireMessageType("setRemCom", bytes("abc"));
    // A frame is the type length, the type, the content length and the content, with each length
    // in four bytes, lowest byte first. Here 9 precedes the nine letters of the type and 3
    // precedes "abc". The bytes are written out so that a change of layout fails even if writer
    // and reader change together.
    Data expected = {9, 0, 0, 0, 's', 'e', 't', 'R', 'e', 'm', 'C', 'o', 'm', 3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(remCom, expected);
    // With nothing to carry, only the two zero lengths remain, which makes eight zero bytes. A
    // missing type and an empty one give the same frame, so the receiver cannot tell them apart.
    EXPECT_EQ(ZULMessaging::_makeWireMessageType("", {}), Data(8, 0));
    EXPECT_EQ(ZULMessaging::_makeWireMessageType(std::nullopt, {}), Data(8, 0));

    auto back = ZULMessaging::_makeMessageFromWireData(remCom);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->msgType(), "setRemCom");
    EXPECT_EQ(back->data(), bytes("abc"));
    EXPECT_FALSE(back->path());
}

TEST(ZULMessagingFrameTest, FramesShorterThanTheirLengthsOrWithABadTypeAreRefused) {
    struct Case {
        const char* name;
        Data data;
        bool ok;
    };
    // Each length is checked against the bytes that really follow: a type length of 9 with five
    // bytes left, or a content length of 4 with three left, is refused. The 0xffffffff lengths
    // guard against sums that wrap in 32 bits. The type must be strict UTF-8, so c0 af, a two-byte
    // form of "/", and ed a0 80, a surrogate, are refused while c3 a9 passes. Bytes after the
    // declared content do not make a frame invalid.
    const Case cases[] = {
        {"empty", {}, false},
        {"three bytes", frame({0, 0, 0}), false},
        {"no content length", frame({1, 0, 0, 0, 'a'}), false},
        {"type past the end", frame({9, 0, 0, 0, 'a', 0, 0, 0, 0}), false},
        {"huge type length", frame({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}), false},
        {"content past the end", frame({0, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c'}), false},
        {"huge content length", frame({0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'a'}), false},
        {"type not UTF-8", frame({1, 0, 0, 0, 0xff, 0, 0, 0, 0}), false},
        {"overlong type", frame({2, 0, 0, 0, 0xc0, 0xaf, 0, 0, 0, 0}), false},
        {"cut multi-byte type", frame({1, 0, 0, 0, 0xc3, 0, 0, 0, 0}), false},
        {"surrogate in type", frame({3, 0, 0, 0, 0xed, 0xa0, 0x80, 0, 0, 0, 0}), false},
        {"empty frame", Data(8, 0), true},
        {"two-byte type", frame({2, 0, 0, 0, 0xc3, 0xa9, 1, 0, 0, 0, 'x'}), true},
        {"bytes after the content", frame({0, 0, 0, 0, 1, 0, 0, 0, 'x', 'y'}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZULMessaging::_makeMessageFromWireData(c.data) != nullptr, c.ok);
    }
}

// A messaging object without a service, resumed, with its log lines captured.
class ZULMessagingTest : public ::testing::Test {
protected:
    // The messaging object is built with the fixture, before this runs, and stays suspended until
    // resume(). The root and its directories are therefore ready before any queued work can touch
    // a file.
    void SetUp() override {
        platform::setDeviceRoot(root_.path());
        fs::create_directories(root_.file("tmp"));
        fs::create_directories(root_.file("spool"));
        messaging_->resume();
    }

    // Runs a delegate call on the queue, as the service would.
    void deliver(std::function<void()> call) { messaging_->queue()->sync(std::move(call)); }

    // The temporary stream closes at the end of its statement, so the content is complete when the
    // path is returned.
    std::string spooled(const std::string& name, const std::string& content) {
        std::string path = root_.file("spool/" + name);
        std::ofstream(path) << content;
        return path;
    }

    // Handled messages, with what their file held while the handler ran.
    struct Seen {
        std::shared_ptr<ZULMessage> message;
        std::string content;
    };
    // Reads the file while the handler still runs, since the path leads nowhere afterwards. The
    // mutex is taken only after reading, so waiters are not held up by file work.
    ZULMessaging::Handler recorder() {
        return [this](const std::shared_ptr<ZULMessage>& m) {
            Seen s{m, {}};
            if (m->path()) {
                std::ifstream in(*m->path());
                s.content.assign(std::istreambuf_iterator<char>(in), {});
            }
            std::lock_guard lock(mutex_);
            seen_.push_back(s);
            changed_.notify_all();
        };
    }
    // Hands back a copy made under the lock. After 20 seconds it may hold fewer than n entries, so
    // callers assert the size first.
    std::vector<Seen> waitSeen(size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.size() >= n; });
        return seen_;
    }

    testsupport::TempDir root_{"zulmsg"};
    calendarsynctest::ZULLogLines lines_;
    std::shared_ptr<ZULLogFacility> facility_ =
        std::make_shared<ZULLogFacility>("com.velbin.agendakitsync", "backchannel");
    // A null service is accepted: incoming calls can still be delivered by hand, and sends fail
    // through their completion.
    std::shared_ptr<ZULMessaging> messaging_ = ZULMessaging::initWithHOPService(nullptr, facility_);
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

TEST_F(ZULMessagingTest, PriorityAndOptions) {
    struct Case {
        uint32_t given;
        int32_t stored;
    };
    // Among these inputs 100, 200 and 300 are stored as given, while 250 and 0 fall back to 200. A
    // value between two levels is not rounded to the nearest or kept.
    for (auto c : {Case{250, 200}, Case{300, 300}, Case{100, 100}, Case{0, 200}, Case{200, 200}}) {
        messaging_->setPriority(c.given);
        EXPECT_EQ(messaging_->priority(), c.stored) << c.given;
    }
    auto options = messaging_->hopOptions();
    EXPECT_EQ(options["HOPSendMessageOptionTimeoutKey"], platform::Value(300.0));
    EXPECT_EQ(options["HOPSendMessageOptionEncryptPayloadKey"], platform::Value(true));
    EXPECT_EQ(options["HOPSendMessageOptionBypassTandraKey"], platform::Value(false));
    // The exact size makes a newly added option fail here, so that its value gets an expectation
    // too.
    EXPECT_EQ(options.size(), 3u);
}

TEST_F(ZULMessagingTest, ARequestFindsItsHandlerWithTheReplyIdentifier) {
    messaging_->registerMessageType("setRemCom", recorder());
    HOPMessageContext context;
    // The context's outgoing response identifier is what a later answer must name. It reaches the
    // handler as the message's responseIdentifier.
    context.outgoingResponseIdentifier = "phone-request-1";
    deliver([&] {
        messaging_->receiveData(ZULMessaging::_makeWireMessageType("setRemCom", bytes("abc")), context);
    });
    auto seen = waitSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message->msgType(), "setRemCom");
    EXPECT_EQ(seen[0].message->data(), bytes("abc"));
    EXPECT_EQ(seen[0].message->responseIdentifier(), "phone-request-1");
}

TEST_F(ZULMessagingTest, BadFramesUnknownTypesAndStrayRepliesAreDroppedWithALogLine) {
    messaging_->registerMessageType("setRemCom", recorder());
    HOPMessageContext reply;
    // An incoming response identifier marks the message as a reply. Replies are matched by that
    // identifier and not by type, so the handler registered for setRemCom is not a fallback for
    // it.
    reply.incomingResponseIdentifier = "never-sent";
    deliver([&] {
        // Declares a type of nine bytes but carries three, so the frame ends after 4 + 3 = 7
        // bytes, the size named in the log line below.
        messaging_->receiveData(frame({9, 0, 0, 0, 's', 'e', 't'}), {});
        messaging_->receiveData(ZULMessaging::_makeWireMessageType("other", {}), {});
        messaging_->receiveData(ZULMessaging::_makeWireMessageType("setRemCom", {}), reply);
    });
    // No waiting is needed: deliver() returns only after the three calls have run, and the lines
    // are written within them. Each count is exact, so a message logged under two reasons would
    // fail.
    EXPECT_EQ(lines_.count("Dropping a malformed message frame of 7 bytes"), 1u);
    EXPECT_EQ(lines_.count("Can't find a handler for this message"), 1u);
    EXPECT_EQ(lines_.count("Incoming reply message but no handler registered."), 1u);
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(ZULMessagingTest, AnIncomingFileIsKeptPrivatelyUntilItsHandlerEnds) {
    messaging_->registerMessageType("deleEvent", recorder());
    const std::string spool = spooled("incoming.ics", "BEGIN:VCALENDAR");
    deliver([&] { messaging_->receiveResource(spool, {{"msgType", "deleEvent"}}, {}); });
    auto seen = waitSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].content, "BEGIN:VCALENDAR");
    const fs::path kept = *seen[0].message->path();
    EXPECT_EQ(kept.filename(), "incoming.ics");
    // A search from the end limited to position 0 can match only at the start, so this tests the
    // prefix. What follows the prefix is left open.
    EXPECT_EQ(kept.parent_path().filename().string().rfind("verifier_data.", 0), 0u);
    EXPECT_EQ(fs::canonical(kept.parent_path().parent_path()), fs::canonical(root_.file("tmp")));
    // The spooled file is taken over and does not remain as a second copy.
    EXPECT_FALSE(fs::exists(spool));
    // The handler has ended: the kept file and its directory go.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !fs::exists(kept.parent_path()); }));
}

// A rename cannot cross file systems, so keeping the file needs a copy followed by removal of the
// source. This test forces that path by placing the two directories on different devices.
TEST_F(ZULMessagingTest, AFileOnAnotherFileSystemIsCopied) {
    // The root's temporary directory on a memory file system, the spool on the disk.
    std::error_code error;
    // The process number keeps parallel runs of the tests from sharing a directory.
    const fs::path other = fs::path("/dev/shm") / ("zulmsg-" + std::to_string(::getpid()));
    fs::create_directories(other, error);
    struct stat a{}, b{};
    // The device numbers are compared only after both stat calls have succeeded. Equal numbers
    // would let a plain rename work and prove nothing, so the test is skipped then.
    if (error || ::stat(other.c_str(), &a) != 0 || ::stat(root_.file("spool").c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
        fs::remove_all(other, error);
        GTEST_SKIP() << "no second file system to copy across";
    }
    // Removing works because the directory is still empty. The link then takes its name, so the
    // messaging object reaches the other file system through its usual path.
    fs::remove(root_.file("tmp"));
    fs::create_directory_symlink(other, root_.file("tmp"));
    messaging_->registerMessageType("deleEvent", recorder());
    // The content is large enough that a copy cut short would show in the full comparison below.
    const std::string spool = spooled("far.ics", std::string(200000, 'v'));
    deliver([&] { messaging_->receiveResource(spool, {{"msgType", "deleEvent"}}, {}); });
    auto seen = waitSeen(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].content, std::string(200000, 'v'));
    EXPECT_FALSE(fs::exists(spool));
    // The handler's end empties the directory a little after the recorder has reported, hence the
    // wait. The final removal takes away the test's own directory.
    EXPECT_TRUE(testsupport::waitUntil([&] { return fs::is_empty(other); }));
    fs::remove_all(other, error);
}

TEST_F(ZULMessagingTest, AFileWithoutATypeFindsNoHandlerAndIsNotKept) {
    messaging_->registerMessageType("deleEvent", recorder());
    const std::string spool = spooled("untyped.bin", "x");
    // The registered type stands under another key. Only the value of msgType selects a handler,
    // so this file counts as untyped.
    deliver([&] { messaging_->receiveResource(spool, {{"other", "deleEvent"}}, {}); });
    EXPECT_EQ(lines_.count("Can't find a handler for this message"), 1u);
    // A file nobody handles is still removed from the spool, and nothing is left in the temporary
    // directory, so unknown files cannot pile up.
    EXPECT_FALSE(fs::exists(spool));
    EXPECT_TRUE(fs::is_empty(root_.file("tmp")));
}

TEST_F(ZULMessagingTest, ALinkInThePlaceOfTheSpooledFileIsRefused) {
    messaging_->registerMessageType("deleEvent", recorder());
    const std::string secret = spooled("secret", "not for the handler");
    const std::string link = root_.file("spool/planted");
    // The link points at a regular file. The refusal therefore depends on examining the link
    // itself: a check that followed it would find a regular file and hand its content to the
    // handler.
    fs::create_symlink(secret, link);
    deliver([&] { messaging_->receiveResource(link, {{"msgType", "deleEvent"}}, {}); });
    EXPECT_EQ(lines_.count("Dropping an incoming file that cannot be kept: not a regular file"), 1u);
    EXPECT_TRUE(fs::is_empty(root_.file("tmp")));
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(ZULMessagingTest, WithoutAServiceASendFailsThroughItsCompletion) {
    std::promise<std::pair<std::optional<platform::Error>, std::optional<std::string>>> done;
    bool replied = false;
    messaging_->sendMessage(ZULMessage::initWithData(bytes("abc")),
                            [&](const std::shared_ptr<ZULMessage>&) { replied = true; },
                            [&](const auto& error, const auto& identifier) {
                                done.set_value({error, identifier});
                            });
    auto [error, identifier] = done.get_future().get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::hop::kHOPErrorServiceUnavailable);
    EXPECT_FALSE(identifier);
    // Both lines are counted right after the completion has delivered its result, so they have to
    // be logged before the completion is called.
    EXPECT_EQ(lines_.count("_rawSendData has an error: "), 1u);
    EXPECT_EQ(lines_.count("No identifier returned. Error: "), 1u);
    EXPECT_FALSE(replied);
}

} // namespace

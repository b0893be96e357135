// The state record's layout and the handler that writes it when asked.
#include "platform/statecapture/StateCapture.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/notify/Notify.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

using platform::statecapture::StateCapture;
using platform::statecapture::StateRecord;

namespace {

// Takes the characters only, with no terminator, so "hello" gives 5 bytes.
std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

TEST(StateRecordTest, HeaderTitleAndDataSitWhereTheReaderLooks) {
    const auto data = bytesOf("hello");
    StateRecord record(StateRecord::SerializedObject, "Tetherlink State", data);
    EXPECT_EQ(record.bytes().size(), StateRecord::kHeaderSize + data.size());
    EXPECT_EQ(record.kind(), StateRecord::SerializedObject);
    EXPECT_EQ(record.dataSize(), 5u);
    EXPECT_EQ(record.title(), "Tetherlink State");
    EXPECT_EQ(std::vector<uint8_t>(record.data().begin(), record.data().end()), data);
    // The title starts at byte 136, the data at byte 200; the rest of the header is zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes().data()) + 136),
              "Tetherlink State");
    // The header is 200 bytes long, so the first data byte follows it directly.
    EXPECT_EQ(record.bytes()[200], 'h');
    // The check starts at byte 8, so the first eight bytes are not required to be zero. The title
    // has 16 characters and fills bytes 136 to 151; byte 152 is checked again and must be the zero
    // that ends it.
    for (size_t i = 8; i < StateRecord::kHeaderSize; ++i) {
        if (i < 136 || i >= 136 + 16) {
            ASSERT_EQ(record.bytes()[i], 0) << i;
        }
    }
}

// A title of 100 characters loses its tail and isn't refused. One byte of the title field stays
// free for the terminator, hence kTitleSize - 1.
TEST(StateRecordTest, ALongTitleIsCutAndStaysTerminated) {
    StateRecord record(StateRecord::SerializedObject, std::string(100, 'x'), {});
    EXPECT_EQ(record.title(), std::string(StateRecord::kTitleSize - 1, 'x'));
}

TEST(StateRecordTest, ParsingRefusesABlockShorterThanItsHeaderSays) {
    StateRecord record(StateRecord::SerializedObject, "t", bytesOf("abcdef"));
    // A placeholder for parse to overwrite. Its kind, title and data all differ from the record's,
    // so equal bytes afterwards prove that it was filled.
    StateRecord back(StateRecord::Unknown, "", {});
    ASSERT_TRUE(StateRecord::parse(record.bytes(), &back));
    EXPECT_EQ(back.bytes(), record.bytes());
    auto cut = record.bytes();
    // The header still announces 6 data bytes while only 5 are left.
    cut.pop_back();
    // A null output is allowed here: the call then only tells whether the block is acceptable.
    EXPECT_FALSE(StateRecord::parse(cut, nullptr));
    // Ten bytes don't even hold the header, so the length has to be checked before the header's
    // fields are used.
    EXPECT_FALSE(StateRecord::parse(std::span<const uint8_t>(cut).first(10), nullptr));
}

TEST(StateCaptureTest, ARequestRunsTheHandlerOnItsQueueAndWritesTheRecord) {
    testsupport::TempDir root;
    // The record path lies under the device root, so this has to come before recordPath() and
    // before any request.
    platform::setDeviceRoot(root.path());
    std::atomic<bool> onMain{false};
    ASSERT_TRUE(StateCapture::addStateHandler(platform::dispatch::mainQueue(), [&] {
        // Records which queue the handler ran on. The comparison has to be made inside the
        // handler, as afterwards the test could no longer tell.
        onMain = platform::dispatch::Queue::current() == platform::dispatch::mainQueue();
        return std::optional(StateRecord(StateRecord::SerializedObject, "Test State", bytesOf("state")));
    }));
    const std::string path = StateCapture::recordPath();
    // rfind with position 0 matches only at the start, so this checks the path's prefix.
    EXPECT_EQ(path.rfind(platform::DevicePath("/private/var/logs/statecapture/"), 0), 0u) << path;
    notify_post(platform::statecapture::kStateCaptureRequestNotification);
    // The handler is queued on the main queue, which this thread has to run itself; sleeping here
    // instead would keep the handler from ever starting. The wait ends when the record exists or
    // after 10 s.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return std::filesystem::exists(path); },
                                                 platform::Clock::now() + std::chrono::seconds(10)));
    EXPECT_TRUE(onMain);
    auto contents = platform::readFile(path);
    ASSERT_TRUE(contents);
    StateRecord written(StateRecord::Unknown, "", {});
    ASSERT_TRUE(StateRecord::parse(bytesOf(*contents), &written));
    EXPECT_EQ(written.title(), "Test State");
    EXPECT_EQ(std::string(written.data().begin(), written.data().end()), "state");
}

// The reason set in the request's state reaches the handler; once its owner is gone the
// handler is no longer called.
TEST(StateCaptureTest, TheRequestsReasonReachesTheHandlerWhileItsOwnerLives) {
    testsupport::TempDir root;
    platform::setDeviceRoot(root.path());
    // The handler's registration is tied to this object. The lambda doesn't capture it, so the
    // reset below can really end its life.
    auto owner = std::make_shared<int>(0);
    std::atomic<uint64_t> reason{0};
    std::atomic<int> calls{0};
    auto queue = platform::dispatch::Queue::serial("capture test");
    EXPECT_NE(StateCapture::addStateHandler(
                  queue, owner, [&](const platform::statecapture::StateCaptureHints& hints) {
                      reason = hints.reason;
                      ++calls;
                      return std::optional(StateRecord(StateRecord::SerializedObject, "t", {}));
                  }),
              0u);
    ASSERT_TRUE(StateCapture::requestCapture(platform::statecapture::StateCaptureReason::Fault));
    // The handler has its own serial queue, but the main queue is run all the same while waiting
    // for the call to be counted.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls.load() == 1; },
                                                 platform::Clock::now() + std::chrono::seconds(10)));
    // Fault has to arrive as the number 2.
    EXPECT_EQ(reason.load(), 2u);
    // The record is written after the handler returns.
    ASSERT_TRUE(platform::dispatch::runMainUntil(
        [&] { return std::filesystem::exists(StateCapture::recordPath()); },
        platform::Clock::now() + std::chrono::seconds(10)));
    // An empty block on a serial queue returns only after the work queued before it, so the first
    // capture is finished there before the owner goes.
    queue->sync([] {});
    owner.reset();
    // The first capture's record has to go, or the last check would find that file and not a new
    // one.
    std::filesystem::remove(StateCapture::recordPath());
    StateCapture::captureNow({3});
    // Waits out anything captureNow may have queued; without it the count could be read before a
    // wrongly made call.
    queue->sync([] {});
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(StateCapture::recordPath()));
}

} // namespace

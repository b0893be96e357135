// The framed socket over a real socketpair: the wire bytes, each bad frame's error, the caps
// on announced lengths, and that nothing reaches the handler after invalidate.
#include "appinstall/FRYSocket.h"

#include "appinstall/FRYErrors.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/WaitUntil.h"

#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using appinstall::FRYSocket;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;

// Drives FRYSocket on one end of a socketpair while the test plays the phone on the other with raw
// bytes. A frame is a type byte, a four-byte little-endian length and the payload, built here by
// header() and frame(). Some tests resume the read source and collect what the handler receives in
// Events; others leave it suspended and read frames themselves on the test thread. Closing happens
// asynchronously after invalidate, so tests wait for socketFD() to become -1 before they check the
// descriptor.
struct Event {
    std::optional<Value> object;
    std::optional<Error> error;
};

// What the event handler was called with.
class Events {
public:
    // The lambda holds a plain pointer to this object, which therefore has to outlive the calls
    // the socket makes.
    FRYSocket::EventHandler handler() {
        return [this](const std::optional<Value>& object, const std::optional<Error>& error) {
            std::lock_guard lock(mutex_);
            // Stored as copies, because the arguments are references that need not outlive the
            // call.
            events_.push_back({object, error});
            changed_.notify_all();
        };
    }
    // Succeeds with n or more events, so a test that wants an exact count checks the size
    // afterwards. After 20 seconds it gives up and returns false.
    bool waitFor(size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return events_.size() >= n; });
    }
    // Returns a copy made under the lock, so a test can walk it while further events arrive.
    std::vector<Event> all() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Each cast keeps the low byte: length 300 is 0x012c and gives 0x2c, 0x01, 0, 0. The length need
// not match any payload, which lets tests announce more bytes than they send.
Data header(uint8_t type, uint32_t length) {
    return {type, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
            uint8_t(length >> 24)};
}

Data frame(uint8_t type, const Data& payload) {
    Data bytes = header(type, uint32_t(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Data serialized(const Dictionary& d) {
    return *platform::writeBinaryPropertyList(Value(d));
}

// A dictionary whose binary property list is exactly `size` bytes.
Dictionary dictionaryOfSize(size_t size) {
    // The property list adds some overhead to the data, and the overhead itself grows with the
    // length, so it is searched for and not computed. For 300 bytes the loop tries data lengths
    // from 200 to 300. A size that no length hits is reported as a failure.
    for (size_t n = size > 100 ? size - 100 : 0; n <= size; ++n) {
        Dictionary d{{"k", Data(n, 0x5a)}};
        if (serialized(d).size() == size)
            return d;
    }
    ADD_FAILURE() << "no dictionary of " << size << " bytes";
    return {};
}

class FRYSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        // The socket takes over fds_[0] and closes it itself; the fixture closes just fds_[1], the
        // phone's end.
        socket_ = FRYSocket::initWithSocket(fds_[0], events_.handler());
        ASSERT_TRUE(socket_);
    }
    void TearDown() override {
        socket_.reset();
        if (fds_[1] >= 0)
            ::close(fds_[1]);
    }
    void phoneWrites(const Data& bytes) {
        // MSG_NOSIGNAL turns a write to a closed peer into a failed check, where SIGPIPE would end
        // the whole test program.
        ASSERT_EQ(::send(fds_[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What the watch wrote, without waiting.
    Data phoneReads() {
        Data bytes(1 << 20);
        ssize_t n = ::recv(fds_[1], bytes.data(), bytes.size(), MSG_DONTWAIT);
        // Nothing to read, a closed peer and an error all come out as empty data.
        bytes.resize(n > 0 ? size_t(n) : 0);
        return bytes;
    }
    Data phoneReadsExactly(size_t n) {
        Data bytes(n);
        size_t got = 0;
        // A stream socket may hand over the bytes in pieces. On a closed peer or an error the loop
        // stops, and the shorter result fails the caller's size check.
        while (got < n) {
            ssize_t r = ::recv(fds_[1], bytes.data() + got, n - got, 0);
            if (r <= 0)
                break;
            got += size_t(r);
        }
        bytes.resize(got);
        return bytes;
    }

    int fds_[2] = {-1, -1};
    Events events_;
    std::shared_ptr<FRYSocket> socket_;
};

TEST_F(FRYSocketTest, TheShutdownFrameIsFiveBytes) {
    ASSERT_TRUE(socket_->writeShutdownMessageWithError(nullptr));
    EXPECT_EQ(phoneReads(), (Data{4, 0, 0, 0, 0}));
}

TEST_F(FRYSocketTest, ADictionaryFrameCarriesTheLengthLittleEndian) {
    Dictionary d = dictionaryOfSize(300);
    ASSERT_TRUE(socket_->writeDictionary(d, nullptr));
    Data bytes = phoneReads();
    ASSERT_EQ(bytes.size(), 305u);
    // 300 is 0x012c, low byte first; with the five header bytes the frame is 305 long.
    EXPECT_EQ(Data(bytes.begin(), bytes.begin() + 5), (Data{1, 0x2c, 0x01, 0, 0}));
    EXPECT_EQ(*platform::readPropertyList(Data(bytes.begin() + 5, bytes.end())), Value(d));
}

TEST_F(FRYSocketTest, DictionariesUpToTheLimitAreSentAndOneByteMoreIsRefused) {
    Dictionary atLimit = dictionaryOfSize(524288);
    // A frame this large may not fit the socket's buffer, and the write would then wait for a
    // reader, so another thread has to read at the same time.
    auto reader = std::async(std::launch::async, [this] { return phoneReadsExactly(524288 + 5); });
    EXPECT_TRUE(socket_->writeDictionary(atLimit, nullptr));
    Data bytes = reader.get();
    ASSERT_EQ(bytes.size(), 524288u + 5);
    // 524288 is 0x80000, so the third length byte is 8.
    EXPECT_EQ(Data(bytes.begin(), bytes.begin() + 5), (Data{1, 0, 0, 8, 0}));

    Error error;
    EXPECT_FALSE(socket_->writeDictionary(dictionaryOfSize(524289), &error));
    EXPECT_EQ(error.domain(), FRYErrorDomain);
    EXPECT_EQ(error.code(), 16);
    EXPECT_EQ(error.localizedDescription(), "Dictionary was too big to send (was 524289 bytes)");
    // The size is checked before anything goes out: a refused dictionary leaves not even a header
    // on the wire.
    EXPECT_TRUE(phoneReads().empty());
}

TEST_F(FRYSocketTest, APingBetweenTwoDictionariesNeverReachesTheHandler) {
    Data bytes = frame(1, serialized({{"n", 1}}));
    Data ping = header(3, 0), second = frame(1, serialized({{"n", 2}}));
    bytes.insert(bytes.end(), ping.begin(), ping.end());
    bytes.insert(bytes.end(), second.begin(), second.end());
    phoneWrites(bytes);
    socket_->resumeReadSource();
    ASSERT_TRUE(events_.waitFor(2));
    socket_->invalidate();
    auto all = events_.all();
    // An event for the ping would sit between the two dictionaries and break both the count and
    // the second comparison.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(*all[0].object, Value(Dictionary{{"n", 1}}));
    EXPECT_EQ(*all[1].object, Value(Dictionary{{"n", 2}}));
}

TEST_F(FRYSocketTest, EachFrameGivesItsResult) {
    // Several cases send a header with no payload behind it. A reader that waited for the
    // announced bytes before rejecting the length would hang here. The caps are tested one byte
    // over: 524289 for a dictionary and 8388609 for data.
    struct Case {
        const char* name;
        Data bytes;
        int64_t code; // 0: an object
        std::optional<Value> object;
        const char* text = nullptr; // the error's description, where it names values
    } cases[] = {
        {"a dictionary of no bytes", header(1, 0), 15, {}},
        {"a dictionary that is no property list", frame(1, Data(12, 'x')), 15, {}},
        {"data of no bytes", header(2, 0), 0, Value(Data())},
        {"data", frame(2, Data{1, 2, 3}), 0, Value(Data{1, 2, 3})},
        {"an unknown type",
         frame(5, Data(10, 7)),
         14,
         {},
         "Got unknown message type 5 (length 10)"},
        {"a ping with a payload", header(3, 2), 15, {}, "Got ping packet with non-zero (2) length"},
        {"a shutdown", header(4, 0), 4, {}, "Got shutdown packet"},
        {"a shutdown with a payload",
         header(4, 1),
         15,
         {},
         "Got shutdown packet with non-zero (1) length"},
        {"a 4 GiB data header",
         header(2, 0xffffffffu),
         15,
         {},
         "Got message type 2 with a length (4294967295) over its limit"},
        {"a dictionary over its cap",
         header(1, 524289),
         15,
         {},
         "Got message type 1 with a length (524289) over its limit"},
        {"data over its cap",
         header(2, (8u << 20) + 1),
         15,
         {},
         "Got message type 2 with a length (8388609) over its limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The read source is not resumed in this test, so the direct read below has no competitor
        // for the bytes.
        phoneWrites(c.bytes);
        Error error;
        auto object = socket_->readDataOrDictionaryWithError(&error);
        if (c.code == 0) {
            ASSERT_TRUE(object);
            EXPECT_EQ(*object, *c.object);
            continue;
        }
        EXPECT_FALSE(object);
        EXPECT_EQ(error.domain(), FRYErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        if (c.text) {
            EXPECT_EQ(error.localizedDescription(), c.text);
        }
        // Whatever the error, nothing of the frame is left over to be read.
        phoneWrites(frame(2, Data{9}));
        // The unknown type's ten payload bytes must have been consumed, and nothing may be skipped
        // after a header that came alone. Either mistake would shift the start of this frame.
        auto next = socket_->readDataOrDictionaryWithError(&error);
        ASSERT_TRUE(next) << error.description();
        EXPECT_EQ(*next, Value(Data{9}));
    }
}

TEST_F(FRYSocketTest, APhoneClosingMidPayloadGivesFourWithTheBytesMissing) {
    // Announces 10 bytes and delivers 4, which leaves the 6 named in the error.
    Data bytes = header(2, 10);
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    phoneWrites(bytes);
    ::close(fds_[1]);
    // Keeps TearDown from closing the number again, which could by then belong to another
    // descriptor.
    fds_[1] = -1;
    Error error;
    EXPECT_FALSE(socket_->readDataOrDictionaryWithError(&error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.localizedDescription(), "Socket closed with 6 bytes remaining to read");
}

TEST_F(FRYSocketTest, InvalidateTwiceShutsDownAndClosesOnce) {
    installhelpertest::ZELogCapture log;
    socket_->resumeReadSource();
    socket_->invalidate();
    socket_->invalidate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket_->socketFD() == -1; }));
    EXPECT_FALSE(log.has("shutdown on socket"));
    // F_GETFD fails on a descriptor that is no longer open, so this checks the real close and not
    // just the socket's own field.
    EXPECT_EQ(::fcntl(fds_[0], F_GETFD), -1);
    EXPECT_TRUE(events_.all().empty());
}

TEST_F(FRYSocketTest, NoHandlerCallAfterInvalidateEvenForAFrameBeingRead) {
    Data bytes = header(2, 10);
    bytes.insert(bytes.end(), {1, 2, 3});
    phoneWrites(bytes);
    socket_->resumeReadSource();
    // The read queue is inside the frame, waiting for the rest.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Starts at -1 so that a count the call did not fill in cannot pass for an empty buffer.
        // Zero unread bytes means that all 8 sent, header and three payload bytes, have been
        // taken.
        int pending = -1;
        return ::ioctl(fds_[0], FIONREAD, &pending) == 0 && pending == 0;
    }));
    socket_->invalidate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket_->socketFD() == -1; }));
    // Breaking off the frame must not surface as an error event either.
    EXPECT_TRUE(events_.all().empty());
}

TEST_F(FRYSocketTest, TheCancelHandlerClosesTheDescriptorWhenTheSourceNeverRan) {
    // resumeReadSource was not called, yet the descriptor still has to be closed.
    socket_->invalidate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket_->socketFD() == -1; }));
    EXPECT_EQ(::fcntl(fds_[0], F_GETFD), -1);
    char c;
    // A result of 0 is end of stream: the phone sees the connection close.
    EXPECT_EQ(::recv(fds_[1], &c, 1, 0), 0);
}

} // namespace

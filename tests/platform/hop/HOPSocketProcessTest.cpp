// Sockets to the phone: a 1 GiB stream arrives checksum-equal on the descriptor hopd hands
// over; without a phone the open fails once, after its ClientTimeout; a stream nobody asked
// for is refused.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPSocket.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

namespace hoptest {
namespace {

using namespace platform;
using namespace platform::hop;

// Opens sockets through HOPSocket in the test process and judges them by what the completion
// callback reports. The callback and the test share one Opened record: the callback stores the
// error and then raises the counter, and a test waits for the counter before it reads the error.
// The stream test then drains the descriptor itself while the phone tool sends from another
// thread. The refusal test opens no HOPSocket and attaches a stream straight through a PhoneLink.
struct Opened {
    std::atomic<int> completions{0};
    std::optional<Error> error;
};

// The callback holds its own share of the record, so a late completion still has somewhere to
// write after the test body has returned. A fresh random stream name keeps two opens in one test
// apart.
std::shared_ptr<HOPSocket> openSocket(const std::shared_ptr<Opened>& opened, double timeout) {
    const Dictionary options{{HOPOpenSocketOptionTransportKey, 1},
                             {HOPOpenSocketOptionPriorityKey, 300},
                             {HOPOpenSocketOptionStreamNameKey, Uuid::random().string()},
                             {HOPOpenSocketOptionClientTimeoutKey, timeout}};
    return HOPSocket::initSocketWithDevice(HOPDevice{}, options,
                                           [opened](const std::optional<Error>& error) {
                                               // The error goes in before the increment: a test
                                               // that has seen the atomic count rise may then read
                                               // this plain optional without a lock.
                                               opened->error = error;
                                               ++opened->completions;
                                           },
                                           dispatch::Queue::serial("hoptest.socket"));
}

TEST_F(HOPProcessTest, AGibibyteStreamArrivesChecksumEqual) {
    pair(kPhoneA);
    // phone() returns the tool's exit code, so it blocks until the tool is done; on its own thread
    // it can send while this one opens the socket and reads.
    auto phoneSide = std::async(std::launch::async, [this] {
        // Both ends hash every byte, which takes long under ThreadSanitizer on a busy machine.
        return phone({"stream", "--id", kPhoneA, "--bytes", "1073741824", "--seed", "5"},
                     std::chrono::minutes(4));
    });
    auto opened = std::make_shared<Opened>();
    auto socket = openSocket(opened, 6000.0); // a minute of real time, scaled
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened->completions > 0; },
                                       std::chrono::seconds(60)));
    ASSERT_FALSE(opened->error) << opened->error->description();
    ASSERT_GE(socket->socket(), 0);

    uint64_t digest = 1469598103934665603ull, total = 0;
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        // A read may bring less than the full 1 MiB, so only the first n bytes count. Zero is the
        // end of the stream and a negative value an error; both leave the loop, and the total
        // shows whether anything is missing.
        ssize_t n = ::read(socket->socket(), buffer.data(), buffer.size());
        if (n <= 0)
            break;
        // Each byte is folded into the result of all before it, so the digest depends on the order
        // of the bytes but not on how the reads split them.
        for (ssize_t i = 0; i < n; ++i)
            digest = (digest ^ buffer[size_t(i)]) * 1099511628211ull;
        total += uint64_t(n);
    }
    auto r = phoneSide.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto sent = printed(r.out);
    ASSERT_EQ(sent.size(), 1u);
    char hex[17];
    // Sixteen digits and the terminator fill the 17 characters. Leading zeros are kept because the
    // digests are compared as text: 0xab becomes 00000000000000ab.
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)digest);
    EXPECT_EQ(total, 1ull << 30);
    EXPECT_EQ(sent[0]["bytes"], Value(1ull << 30));
    EXPECT_EQ(sent[0]["digest"], Value(hex));
    EXPECT_EQ(opened->completions, 1);
}

TEST_F(HOPProcessTest, WithNoPhoneTheClientTimeoutGivesOneError) {
    pair(kPhoneA); // paired, then gone
    auto opened = std::make_shared<Opened>();
    auto socket = openSocket(opened, 30.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened->completions > 0; },
                                       std::chrono::seconds(30)));
    ASSERT_TRUE(opened->error);
    EXPECT_EQ(opened->error->domain(), HOPErrorDomain);
    EXPECT_EQ(opened->error->code(), kHOPErrorTimedOut);
    EXPECT_LT(socket->socket(), 0);
    // A second open's time-out comes after anything more the first could have said.
    auto later = std::make_shared<Opened>();
    auto second = openSocket(later, 30.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return later->completions > 0; },
                                       std::chrono::seconds(30)));
    EXPECT_EQ(opened->completions, 1);
}

TEST_F(HOPProcessTest, AStreamNobodyAskedForIsRefused) {
    pair(kPhoneA);
    auto link = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
    ASSERT_TRUE(link.ok());
    ASSERT_TRUE((*link)->hello(kPhoneA, "Phone").ok());
    EXPECT_FALSE((*link)->attachStream(kPhoneA, "nobody").ok());
    // hopd writes its log in another process, so the line is polled for.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return device_.serviceLog(kHOPServiceLabel).find("a stream nobody asked for") !=
               std::string::npos;
    }));
    // The phone's own link goes on.
    auto id = (*link)->sendMessage(kService, Dictionary{{"x", 1}});
    ASSERT_TRUE(id.ok());
    EXPECT_TRUE((*link)->ackFor(*id));
}

} // namespace
} // namespace hoptest

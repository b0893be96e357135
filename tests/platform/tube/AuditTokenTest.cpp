/*
 * Checks that an audit token survives the trip to bytes and back, and that a token built for the
 * running process carries the ids its system calls report.
 */
#include "platform/tube/AuditToken.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace platform::tube {
namespace {

TEST(AuditToken, DataIsEightLittleEndianWordsInTheDocumentedOrder) {
    AuditToken t;
    // Each word has its own index in the low byte, so a swapped word or byte shows: the pid word
    // is 0x01020305, stored as 05 03 02 01.
    for (size_t i = 0; i < 8; ++i)
        t.words[i] = 0x01020300u + uint32_t(i);
    Data d = t.toData();
    ASSERT_EQ(d.size(), AuditToken::kBytes);
    EXPECT_EQ(d[4 * AuditToken::kPid], 0x05);
    EXPECT_EQ(d[4 * AuditToken::kPid + 3], 0x01);
    EXPECT_EQ(t.pid(), pid_t(0x01020305));
    EXPECT_EQ(t.euid(), 0x01020301u);
    auto back = AuditToken::fromData(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    EXPECT_FALSE(AuditToken::fromData(Data(31)));
}

TEST(AuditToken, OfThisProcess) {
    AuditToken t = AuditToken::forProcess(::getpid(), ::geteuid(), ::getegid());
    EXPECT_EQ(t.pid(), ::getpid());
    EXPECT_EQ(t.euid(), ::geteuid());
    EXPECT_EQ(t.ruid(), ::getuid());
    EXPECT_EQ(t.rgid(), ::getgid());
    EXPECT_EQ(t.asid(), uint32_t(::getsid(0)));
    EXPECT_NE(t.pidVersion(), 0u);
    EXPECT_EQ(AuditToken::forProcess(::getpid(), ::geteuid(), ::getegid()), t)
        << "the same process gives the same token";
}

} // namespace
} // namespace platform::tube

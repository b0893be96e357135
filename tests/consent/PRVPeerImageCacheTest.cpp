#include "consent/PRVPeerImageCache.h"

#include "platform/tube/Peer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace grantd;
using platform::tube::AuditToken;
using platform::tube::Peer;

namespace {

// This process at the far end of a socket pair: a peer that runs its image for the whole test.
class PRVPeerImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        auto made = Peer::ofSocket(fds_[0]);
        ASSERT_TRUE(made.ok());
        peer_ = *made;
    }
    void TearDown() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    // The image the look-up finds, counting the look-ups.
    std::optional<PRVClientImage> imageOf(const AuditToken& token, bool found = true) {
        return cache_.imageOf(token, [&]() -> std::optional<PRVClientImage> {
            ++lookUps_;
            if (!found)
                return std::nullopt;
            return PRVClientImage{"/Applications/A.app/a", {}, {}};
        });
    }

    int fds_[2] = {-1, -1};
    std::shared_ptr<const Peer> peer_;
    PRVPeerImageCache cache_;
    int lookUps_ = 0;
};

TEST_F(PRVPeerImageCacheTest, AConnectedPeersImageIsLookedUpOnce) {
    cache_.noteSender(peer_);
    EXPECT_EQ(imageOf(peer_->auditToken())->path, "/Applications/A.app/a");
    EXPECT_EQ(imageOf(peer_->auditToken())->path, "/Applications/A.app/a");
    EXPECT_EQ(lookUps_, 1);
}

TEST_F(PRVPeerImageCacheTest, WhatNoLiveConnectionVouchesForIsLookedUpEveryTime) {
    AuditToken other = peer_->auditToken();
    other.words[AuditToken::kPidVersion] += 1; // the same pid after an exec
    cache_.noteSender(peer_);
    imageOf(other);
    imageOf(other);
    EXPECT_EQ(lookUps_, 2) << "a token of another image";

    const AuditToken token = peer_->auditToken();
    peer_.reset();
    imageOf(token);
    imageOf(token);
    EXPECT_EQ(lookUps_, 4) << "the connection has gone";
}

TEST_F(PRVPeerImageCacheTest, ARefusedLookUpIsNotKept) {
    cache_.noteSender(peer_);
    EXPECT_FALSE(imageOf(peer_->auditToken(), false));
    EXPECT_TRUE(imageOf(peer_->auditToken()));
    EXPECT_EQ(lookUps_, 2);
}

TEST_F(PRVPeerImageCacheTest, TheTaskIsKeptLikeTheImage) {
    cache_.noteSender(peer_);
    int made = 0;
    auto lookUp = [&]() -> PRVPeerImageCache::TaskReader {
        ++made;
        return [](const std::string&) { return platform::Value(true); };
    };
    ASSERT_TRUE(cache_.taskOf(peer_->auditToken(), lookUp));
    ASSERT_TRUE(cache_.taskOf(peer_->auditToken(), lookUp));
    EXPECT_EQ(made, 1);
}

} // namespace

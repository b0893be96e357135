#include "platform/codesign/VerificationCache.h"

#include <functional>
#include <gtest/gtest.h>

namespace platform::codesign {
namespace {

using namespace std::chrono_literals;

PublicKey keyOf(uint8_t fill) {
    PublicKey::Bytes bytes;
    bytes.fill(fill);
    return PublicKey(bytes);
}

// A stamp whose ctime is well in the past at kNow.
FileStamp settledStamp() {
    FileStamp s;
    s.device = 1;
    s.inode = 2;
    s.size = 3000;
    s.mtime = {1000, 5};
    s.ctime = {1000, 7};
    return s;
}

constexpr timespec kNow{2000, 0};

class VerificationCacheTest : public ::testing::Test {
protected:
    VerificationCache cache{2s};
    const PublicKey key = keyOf(1);
    const CodeSigningIdentity identity{"com.velbin.cached", {{"a", true}}};
};

TEST_F(VerificationCacheTest, StoredResultIsFound) {
    cache.store(key, settledStamp(), identity, kNow);
    auto hit = cache.lookup(key, settledStamp());
    ASSERT_TRUE(hit);
    ASSERT_TRUE(*hit);
    EXPECT_EQ(hit->value(), identity);
}

// A stale hit would hand a changed file the old file's identity.
TEST_F(VerificationCacheTest, AnyChangeOfStampOrKeyMisses) {
    struct Case {
        const char* name;
        std::function<void(FileStamp&)> change;
        PublicKey key;
    };
    const Case cases[] = {
        {"device", [](FileStamp& s) { s.device++; }, keyOf(1)},
        {"inode", [](FileStamp& s) { s.inode++; }, keyOf(1)},
        {"size", [](FileStamp& s) { s.size++; }, keyOf(1)},
        {"mtime seconds", [](FileStamp& s) { s.mtime.tv_sec++; }, keyOf(1)},
        {"mtime nanoseconds", [](FileStamp& s) { s.mtime.tv_nsec++; }, keyOf(1)},
        {"ctime", [](FileStamp& s) { s.ctime.tv_nsec++; }, keyOf(1)},
        {"other key", [](FileStamp&) {}, keyOf(2)},
    };
    cache.store(key, settledStamp(), identity, kNow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileStamp s = settledStamp();
        c.change(s);
        EXPECT_FALSE(cache.lookup(c.key, s));
    }
}

// Changed again within the same timestamp tick, a file would keep its stamp.
TEST_F(VerificationCacheTest, RecentlyChangedFileIsNotKept) {
    FileStamp fresh = settledStamp();
    fresh.ctime = {kNow.tv_sec - 1, 0};
    cache.store(key, fresh, identity, kNow);
    EXPECT_FALSE(cache.lookup(key, fresh));
}

TEST(VerificationCacheBoundTest, StaysWithinCapacity) {
    VerificationCache cache{0s, 4};
    PublicKey key = keyOf(1);
    for (int i = 0; i < 10; ++i) {
        FileStamp s = settledStamp();
        s.inode = ino_t(i);
        cache.store(key, s, CodeSigningIdentity{"x", {}}, kNow);
    }
    FileStamp last = settledStamp();
    last.inode = 9;
    EXPECT_TRUE(cache.lookup(key, last));
    int kept = 0;
    for (int i = 0; i < 10; ++i) {
        FileStamp s = settledStamp();
        s.inode = ino_t(i);
        kept += cache.lookup(key, s) ? 1 : 0;
    }
    EXPECT_LE(kept, 4);
}

} // namespace
} // namespace platform::codesign

/*
 * Remembers verification results, failures included, under the public key and the file's stamp
 * together, so a result found with one key never answers for another. A mutex guards the map in
 * lookup, store and clear.
 */
#include "platform/codesign/VerificationCache.h"

#include <tuple>

namespace platform::codesign {

static std::chrono::nanoseconds sinceEpoch(timespec t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

FileStamp FileStamp::of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Compares every field, so two stamps share a map entry only if all of them match.
bool FileStamp::operator<(const FileStamp& o) const {
    auto tie = [](const FileStamp& s) {
        return std::tuple(s.device, s.inode, s.size, s.mtime.tv_sec, s.mtime.tv_nsec,
                          s.ctime.tv_sec, s.ctime.tv_nsec);
    };
    return tie(*this) < tie(o);
}

VerificationCache::VerificationCache(std::chrono::nanoseconds settle, size_t capacity)
    : settle_(settle), capacity_(capacity) {}

VerificationCache& VerificationCache::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* cache = new VerificationCache();
    return *cache;
}

// An empty optional means nothing is stored; a stored failure comes back as a Result holding its
// error.
std::optional<Result<CodeSigningIdentity>> VerificationCache::lookup(const PublicKey& key,
                                                                     const FileStamp& stamp) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find({key.bytes(), stamp});
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

void VerificationCache::store(const PublicKey& key, const FileStamp& stamp,
                              const Result<CodeSigningIdentity>& result, timespec now) {
    // With a 2 s settle, a file changed at 10.0 s is not stored at 11.5 s but is at 12.0 s. A
    // ctime ahead of now is also refused.
    if (sinceEpoch(now) - sinceEpoch(stamp.ctime) < settle_)
        return;
    std::lock_guard lock(mutex_);
    // Stale stamps never match again; dropping everything at the bound is simplest.
    if (entries_.size() >= capacity_)
        entries_.clear();
    entries_.insert_or_assign({key.bytes(), stamp}, result);
}

void VerificationCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace platform::codesign

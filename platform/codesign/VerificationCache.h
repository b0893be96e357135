#pragma once

#include "platform/codesign/CodeSigningIdentity.h"
#include "platform/codesign/PublicKey.h"
#include "platform/foundation/Result.h"

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace platform::codesign {

// What identifies one version of a file. ctime is in it because no one can set it back.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileStamp of(const struct stat& st);
    bool operator<(const FileStamp& o) const;
};

// Verification results of files by stamp, so a server verifies a peer's executable once, not
// on every connection. File times tick coarsely: a file changed in the same tick as it was
// verified would keep its stamp, so a result is kept only once the file's ctime is older than
// `settle`; any later change then moves ctime past the stored one.
class VerificationCache {
public:
    explicit VerificationCache(std::chrono::nanoseconds settle = std::chrono::seconds(2),
                               size_t capacity = 1024);

    static VerificationCache& shared();

    std::optional<Result<CodeSigningIdentity>> lookup(const PublicKey& key,
                                                      const FileStamp& stamp) const;
    // now is the wall clock the file times are taken from.
    void store(const PublicKey& key, const FileStamp& stamp,
               const Result<CodeSigningIdentity>& result, timespec now);
    void clear();

private:
    using Key = std::pair<PublicKey::Bytes, FileStamp>;

    std::chrono::nanoseconds settle_;
    size_t capacity_;
    mutable std::mutex mutex_;
    std::map<Key, Result<CodeSigningIdentity>> entries_;
};

} // namespace platform::codesign

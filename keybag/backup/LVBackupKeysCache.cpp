#include "keybag/backup/LVBackupKeysCache.h"

#include "keybag/daemon/LVDaemonState.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVFileUtilities.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "platform/foundation/DevicePath.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <db_185.h>

namespace lockvaultd {

namespace {

// The string (with its zero) the hash library hashes to check that its hash function is the
// one the file was made with.
constexpr char kHashProbe[] = "%$sniglet^&";
static_assert(sizeof(kHashProbe) == 12);

constexpr uint32_t kBucketSize = 4096;
constexpr uint32_t kFillFactor = 100;
constexpr uint32_t kExpectedElements = 1;
constexpr uint32_t kCacheSize = 102400;
constexpr int kOpenAttempts = 2;

std::atomic<bool> gCorrupt{false};

} // namespace

static uint32_t word32(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

static uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

static std::array<uint8_t, 8> idKey(uint64_t id) {
    std::array<uint8_t, 8> key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(id >> (56 - 8 * i));
    return key;
}

uint32_t hash_func(const void* key, size_t length) {
    auto bytes = static_cast<const uint8_t*>(key);
    if (length == 8)
        return word32(bytes) ^ word32(bytes + 4);
    if (length == sizeof(kHashProbe) && std::memcmp(bytes, kHashProbe, length) == 0)
        return word32(bytes) ^ word32(bytes + 4) ^ word32(bytes + 8);
    forward_log("hash_func",
                "%s:%d, bad key_len: %ld, IT IS POSSIBLE THE BERKELEY DBs TEST STRING CHANGED! "
                "Someone should look into that. Of course, it could be a corrupt db file.\n",
                "hash_func", __LINE__, long(length));
    gCorrupt = true;
    return 0;
}

bool lv_backup_keys_corrupt() {
    return gCorrupt;
}

void lv_set_backup_keys_corrupt(bool corrupt) {
    gCorrupt = corrupt;
}

static bool fileExists(const std::string& hostPath) {
    struct stat st;
    return ::lstat(hostPath.c_str(), &st) == 0;
}

static int setDirty(int fd, bool dirty) {
    const uint8_t value = dirty ? 1 : 0;
    return ::fsetxattr(fd, kLVBackupKeysDirtyAttribute, &value, sizeof(value), 0);
}

// A database that fails verification may only go once the user's data has been unlocked;
// before that an unreadable file may just be one we cannot read yet.
static bool mayRemoveDatabase() {
    if (lv_first_unlock_seen())
        return true;
    uint32_t state = 0;
    if (jpk_get_lock_state(kJPKSystemBagHandle, &state) != 0 ||
        !(state & kJPKLockStateUnlockedSinceBoot))
        return false;
    lv_set_first_unlock_seen();
    return true;
}

static DB* openOnce(const std::string& hostPath, bool create) {
    HASHINFO info{};
    info.bsize = kBucketSize;
    info.ffactor = kFillFactor;
    info.nelem = kExpectedElements;
    info.cachesize = kCacheSize;
    info.hash = hash_func;
    info.lorder = 0;
    return dbopen(hostPath.c_str(), O_RDWR | (create ? O_CREAT : 0), 0600, DB_HASH, &info);
}

static void markOpened(DB* db, const std::string& path) {
    int fd = db->fd(db);
    if (fd < 0) {
        forward_log("open_db", "open_db: unable to get database fd: %s\n", std::strerror(errno));
        return;
    }
    if (setDirty(fd, true) != 0)
        forward_log("open_db", "open_db: fsetxattr failed on %s : %s", path,
                    std::strerror(errno));
}

DB* open_db(const std::string& path, bool create) {
    const std::string hostPath = platform::DevicePath(path);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (fileExists(hostPath) && move_fileToClassC(path, true, false) == 0)
            return nullptr;
        DB* db = openOnce(hostPath, create);
        int openError = errno;
        if (db && !gCorrupt) {
            markOpened(db, path);
            return db;
        }
        if (db) {
            db->close(db);
            forward_log("open_db", "open_db(%d): db corrupt, removing: %s\n", attempt, path);
        } else if (create) {
            forward_log("open_db", "open_db(%d): db failed to open %s : %s", attempt, path,
                        std::strerror(openError));
        }
        if (create && mayRemoveDatabase()) {
            ::unlink(hostPath.c_str());
            forward_log("open_db", "db verification failed again, I give up...\n");
        }
        gCorrupt = false;
    }
    return nullptr;
}

void close_db(DB* db, const std::string& path) {
    if (!db)
        return;
    int fd = db->fd(db);
    int fdError = errno;
    if (db->sync(db, 0) != 0)
        forward_log("close_db", "close_db: unable to sync db file: %s\n", std::strerror(errno));
    if (gCorrupt)
        forward_log("close_db", "close_db: db is corrupt!");
    else if (fd < 0)
        forward_log("close_db", "close_db: unable to get database fd: %s\n",
                    std::strerror(fdError));
    else if (setDirty(fd, false) != 0)
        forward_log("close_db", "close_db: fsetxattr failed: %s", std::strerror(errno));
    db->close(db);
    if (!gCorrupt)
        return;
    ::unlink(platform::DevicePath(path).c_str());
    gCorrupt = false;
}

std::optional<platform::Data> lookup_backup_key(const std::string& path, uint64_t id) {
    DB* db = open_db(path, false);
    if (!db)
        return std::nullopt;
    auto key = idKey(id);
    DBT keyEntry{key.data(), key.size()};
    DBT value{};
    std::optional<platform::Data> record;
    if (db->get(db, &keyEntry, &value, 0) == 0 && value.size == kLVBackupKeyValueSize) {
        auto bytes = static_cast<const uint8_t*>(value.data);
        // A tampered file must not make us read past the stored value.
        uint32_t length = bigEndian32(bytes + kLVBackupKeyLengthOffset);
        if (length <= kLVBackupKeyMaxPayload) {
            record.emplace(bytes, bytes + kLVBackupKeyHeaderSize + length);
            db->del(db, &keyEntry, 0);
        }
    }
    close_db(db, path);
    return record;
}

static bool storeRecord(DB* db, const uint8_t* record, uint32_t length) {
    uint8_t value[kLVBackupKeyValueSize] = {};
    std::memcpy(value, record, kLVBackupKeyHeaderSize + length);
    uint8_t key[8];
    std::memcpy(key, record + kLVBackupKeyIdOffset, sizeof(key));
    DBT keyEntry{key, sizeof(key)};
    DBT valueEntry{value, sizeof(value)};
    int stored = db->put(db, &keyEntry, &valueEntry, 0);
    std::memset(value, 0, sizeof(value));
    return stored == 0 && !gCorrupt;
}

bool lv_store_backup_key_records(DB* db, const platform::Data& records) {
    size_t offset = 0;
    // Each record's header and payload must lie inside the buffer before it is read.
    while (records.size() - offset >= kLVBackupKeyHeaderSize) {
        const uint8_t* record = records.data() + offset;
        uint32_t length = bigEndian32(record + kLVBackupKeyLengthOffset);
        if (length > records.size() - offset - kLVBackupKeyHeaderSize) {
            forward_log("drain_backup_keys", "backup key record runs past the drained buffer");
            return true;
        }
        if (length > kLVBackupKeyMaxPayload) {
            forward_log("drain_backup_keys",
                        "Found bad key (key data larger than expected) trying to skip");
        } else if (!storeRecord(db, record, length)) {
            forward_log("drain_backup_keys", "Failed to add key to db, unlinking.");
            ::unlink(platform::DevicePath(kLVBackupKeysCachePath).c_str());
            gCorrupt = false;
            return false;
        }
        offset += kLVBackupKeyHeaderSize + length;
    }
    return true;
}

void drain_backup_keys() {
    platform::dispatch::assertOnQueue(lv_queues().database);
    platform::Data records;
    if (jpk_drain_backup_keys(kJPKSystemBagHandle, &records) != 0 || records.empty())
        return;
    DB* db = open_db(kLVBackupKeysCachePath, true);
    if (db) {
        lv_store_backup_key_records(db, records);
        close_db(db, kLVBackupKeysCachePath);
    }
    std::fill(records.begin(), records.end(), 0); // wrapped keys
}

void drain_backup_keys_async() {
    const auto& queue = lv_queues().database;
    if (queue)
        queue->async([] { drain_backup_keys(); });
}

std::optional<platform::Data> lockvaultd_getbackupkeyOnQueue(uint64_t id) {
    platform::dispatch::assertOnQueue(lv_queues().database);
    auto lookBoth = [id] {
        auto record = lookup_backup_key(kLVBackupKeysCachePath, id);
        return record ? record : lookup_backup_key(kLVBackupKeysCacheOldPath, id);
    };
    if (auto record = lookBoth())
        return record;
    drain_backup_keys();
    return lookBoth();
}

static int sessionCode(int result) {
    return result == 0 || errno == ENOENT ? 0 : -1;
}

int lockvaultd_backupsessionOnQueue(bool start) {
    platform::dispatch::assertOnQueue(lv_queues().database);
    const std::string current = platform::DevicePath(kLVBackupKeysCachePath);
    const std::string old = platform::DevicePath(kLVBackupKeysCacheOldPath);
    if (!start)
        return sessionCode(::unlink(old.c_str()));
    if (fileExists(old))
        return 0; // a session already runs: keep its database
    return sessionCode(::rename(current.c_str(), old.c_str()));
}

void lv_delete_backup_databases() {
    lv_queues().database->sync([] {
        ::unlink(platform::DevicePath(kLVBackupKeysCachePath).c_str());
        ::unlink(platform::DevicePath(kLVBackupKeysCacheOldPath).c_str());
    });
}

} // namespace lockvaultd

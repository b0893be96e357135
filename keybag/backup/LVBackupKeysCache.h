#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct __db; // the hash database handle of <db_185.h>

// The backup-keys cache: key records the key store hands over, kept in two hash databases so
// that a backup client can fetch the record of a file once. Everything here runs on the
// database queue but the flag accessors, drain_backup_keys_async (which posts there) and
// lv_delete_backup_databases (which waits there).
namespace lockvaultd {

inline constexpr const char* kLVBackupKeysCachePath =
    "/private/var//keybags/backup/backup_keys_cache.db";
inline constexpr const char* kLVBackupKeysCacheOldPath =
    "/private/var//keybags/backup/backup_keys_cache_old.db";
inline constexpr const char* kLVBackupKeysDirtyAttribute =
    "user.com.velbin.backup_keys_cache_dirty";

// Record layout: 36-byte header (id at 16, big-endian payload length at 32), then the payload.
inline constexpr size_t kLVBackupKeyHeaderSize = 36;
inline constexpr size_t kLVBackupKeyIdOffset = 16;
inline constexpr size_t kLVBackupKeyLengthOffset = 32;
inline constexpr uint32_t kLVBackupKeyMaxPayload = 72;
inline constexpr size_t kLVBackupKeyValueSize = kLVBackupKeyHeaderSize + kLVBackupKeyMaxPayload;

// The database's hash: xor of the key's 32-bit words for 8-byte ids and the library's 12-byte
// probe; any other length sets the corrupt flag and answers 0.
uint32_t hash_func(const void* key, size_t length);

bool lv_backup_keys_corrupt();
void lv_set_backup_keys_corrupt(bool corrupt);

// Opens (creating with `create`) the database of a device path, retrying once after removing
// a corrupt or unopenable file when the device has been unlocked since boot. Null on failure.
struct __db* open_db(const std::string& path, bool create);
// Flushes, marks clean (unless corrupt) and closes; a corrupt database is deleted.
void close_db(struct __db* db, const std::string& path);

// The record of `id` from the database at `path`, removed once handed out.
std::optional<platform::Data> lookup_backup_key(const std::string& path, uint64_t id);

// Stores every well-formed record of a drained buffer; false when the database had to go.
bool lv_store_backup_key_records(struct __db* db, const platform::Data& records);

// Message 42, on the database queue: drains the key store's new backup keys into the cache
// database.
void drain_backup_keys();
// drain_backup_keys queued on the database queue.
void drain_backup_keys_async();

// On the database queue: the record of `id` from the current then the old database, draining
// the key store once on a miss.
std::optional<platform::Data> lockvaultd_getbackupkeyOnQueue(uint64_t id);
// On the database queue: start (true) or stop a backup session; 0 or -1.
int lockvaultd_backupsessionOnQueue(bool start);
// Deletes both databases, waiting on the database queue (so never from there).
void lv_delete_backup_databases();

} // namespace lockvaultd

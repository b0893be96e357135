#include "platform/sandbox/SandboxUserState.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace platform::sandbox {

namespace {

struct Injection {
    int errnum = 0;
    int remaining = 0;
};

std::mutex& stateMutex() {
    static auto* m = new std::mutex;
    return *m;
}

Injection& injection() {
    static Injection i;
    return i;
}

// A user's table is split by identifier over a fixed number of shard files, so a change
// rewrites one small file instead of the whole table.
constexpr uint32_t kShardCount = 64;

uint32_t shardOf(const std::string& identifier) {
    uint32_t hash = 2166136261u; // FNV-1a: the same in every process
    for (unsigned char c : identifier)
        hash = (hash ^ c) * 16777619u;
    return hash % kShardCount;
}

std::string shardPath(uint32_t uid, uint32_t shard) {
    return DevicePath(std::string(kStateDirectory) + "/" + std::to_string(uid) + ".s" +
                      std::to_string(shard) + ".plist");
}

// A writer stopped between the two renames of writeShard() left the last table as ".old".
Dictionary readShard(uint32_t uid, uint32_t shard) {
    const std::string path = shardPath(uid, shard);
    auto value = readPropertyListFile(path);
    if (!value)
        value = readPropertyListFile(path + ".old");
    if (!value || !value->isDictionary())
        return {};
    return value->asDictionary();
}

// Shards hold disjoint identifiers, so their item-type dictionaries merge without conflict.
Dictionary readTable(uint32_t uid) {
    Dictionary table;
    for (uint32_t shard = 0; shard < kShardCount; ++shard) {
        for (auto& [type, items] : readShard(uid, shard)) {
            if (!items.isDictionary())
                continue;
            Value& slot = table[type];
            if (!slot.isDictionary())
                slot = Dictionary{};
            for (auto& [identifier, path] : items.asDictionary())
                slot.asDictionary()[identifier] = path;
        }
    }
    return table;
}

// Other processes of the same root (a daemon and its test) edit the same files; readers
// share the directory's lock, writers hold it alone.
std::string lockPath(const std::string& directory) {
    return directory + "/.lock";
}

void applyEdit(Dictionary& table, const UserStateBatch::Edit& edit) {
    std::string typeKey = std::to_string(edit.itemType);
    Value& slot = table[typeKey];
    if (!slot.isDictionary())
        slot = Dictionary{};
    Dictionary& items = slot.asDictionary();
    if (edit.path)
        items[edit.identifier] = *edit.path;
    else
        items.erase(edit.identifier);
    if (items.empty())
        table.erase(typeKey);
}

// Kernel state needs no durability: a temporary file, without syncing, put in place by two
// renames rather than one onto the old file, which ext4 flushes first (its guard for editors
// that never sync) at a cost of milliseconds on a busy disk. Readers take the directory lock,
// so none sees the moment between the renames.
int writeShard(uint32_t uid, uint32_t shard, const Dictionary& table) {
    auto bytes = writeBinaryPropertyList(table);
    if (!bytes)
        return EINVAL;
    std::string path = shardPath(uid, shard);
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    errno = 0;
    bool written = writeAll(fd, *bytes);
    int saved = errno ? errno : EIO;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return saved;
    }
    const std::string old = path + ".old";
    const bool hadOld = ::rename(path.c_str(), old.c_str()) == 0;
    if (!hadOld && errno != ENOENT) {
        saved = errno;
        ::unlink(temp.c_str());
        return saved;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        saved = errno;
        if (hadOld)
            ::rename(old.c_str(), path.c_str());
        ::unlink(temp.c_str());
        return saved;
    }
    // Also what a stopped writer left beside a table that was missing.
    ::unlink(old.c_str());
    return 0;
}

thread_local UserStateBatch* tBatch = nullptr;

using ShardEdits = std::map<std::pair<uint32_t, uint32_t>, std::vector<UserStateBatch::Edit>>;

// With stateMutex() held: each shard's edits applied to it as it is now, under the directory
// lock; a shard is written only when they change it. 0, or the first error.
int applyEdits(const ShardEdits& shards) {
    std::string directory = DevicePath(kStateDirectory);
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec)
        return ec.value();
    FileLock lock(lockPath(directory), LOCK_EX, 0600);
    if (!lock.held())
        return errno;
    int first = 0;
    for (const auto& [key, edits] : shards) {
        const Dictionary before = readShard(key.first, key.second);
        Dictionary table = before;
        for (const auto& edit : edits)
            applyEdit(table, edit);
        int rc = table == before ? 0 : writeShard(key.first, key.second, table);
        first = first ? first : rc;
    }
    return first;
}

bool consumeInjection(int* errnum) {
    Injection& i = injection();
    if (i.remaining <= 0)
        return false;
    --i.remaining;
    *errnum = i.errnum;
    return true;
}

} // namespace

int sandbox_set_user_state_item(uint32_t uid, uint64_t itemType, const SandboxUserStateItem& item) {
    if (!item.identifier)
        return EINVAL;
    std::lock_guard guard(stateMutex());
    int injected = 0;
    if (consumeInjection(&injected))
        return injected;
    UserStateBatch::Edit edit{itemType, item.identifier,
                              item.path ? std::optional<std::string>(item.path) : std::nullopt};
    const uint32_t shard = shardOf(item.identifier);
    if (tBatch) {
        tBatch->shards_[{uid, shard}].push_back(std::move(edit));
        return 0;
    }
    ShardEdits one;
    one[{uid, shard}].push_back(std::move(edit));
    return applyEdits(one);
}

UserStateBatch::UserStateBatch() : owner_(tBatch == nullptr) {
    if (owner_)
        tBatch = this;
}

UserStateBatch::~UserStateBatch() {
    commit();
    if (owner_)
        tBatch = nullptr;
}

int UserStateBatch::commit() {
    if (!owner_)
        return 0;
    std::lock_guard guard(stateMutex());
    if (shards_.empty())
        return 0;
    int rc = applyEdits(shards_);
    shards_.clear();
    return rc;
}

std::optional<std::string> userStateMapping(uint32_t uid, uint64_t itemType,
                                            const std::string& identifier) {
    std::lock_guard guard(stateMutex());
    FileLock lock(lockPath(DevicePath(kStateDirectory)), LOCK_SH, 0600);
    Dictionary table = readShard(uid, shardOf(identifier));
    auto type = table.find(std::to_string(itemType));
    if (type == table.end())
        return std::nullopt;
    const Value* path = type->second.find(identifier);
    if (!path || !path->isString())
        return std::nullopt;
    return path->asString();
}

Dictionary userStateTable(uint32_t uid) {
    std::lock_guard guard(stateMutex());
    FileLock lock(lockPath(DevicePath(kStateDirectory)), LOCK_SH, 0600);
    return readTable(uid);
}

void failNextUserStateCalls(int errnum, int count) {
    std::lock_guard guard(stateMutex());
    injection() = {errnum, count};
}

} // namespace platform::sandbox

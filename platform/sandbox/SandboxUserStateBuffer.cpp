#include "platform/sandbox/SandboxUserStateBuffer.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/sandbox/SandboxUserState.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace platform::sandbox {

struct sandbox_user_state_item_buffer {
    struct Item {
        uint32_t uid;
        uint64_t type;
        Value value;
    };
    std::vector<Item> items;
};

namespace {

struct Injection {
    int errnum = 0;
    int remaining = 0;
};

std::mutex& sendMutex() {
    static auto* m = new std::mutex;
    return *m;
}

Injection& injection() {
    static Injection i;
    return i;
}

std::string homeStatePath(uint32_t uid) {
    return DevicePath(std::string(kStateDirectory) + "/" + std::to_string(uid) + ".home.plist");
}

bool takesValue(uint64_t item) {
    return item >= kUserStateItemBootedInto && item <= kUserStateItemTmpDir;
}

// One uid's items of a send, applied to what the kernel held for it.
Dictionary applied(Dictionary state, const std::vector<const sandbox_user_state_item_buffer::Item*>& items) {
    Array numbers;
    for (const auto* item : items) {
        numbers.push_back(Value(int64_t(item->type)));
        switch (item->type) {
        case kUserStateItemRemoveHome:
            state.clear();
            break;
        case kUserStateItemBootedInto:
            state["BootedInto"] = item->value;
            break;
        case kUserStateItemHomeDir:
            state["HomeDir"] = item->value;
            break;
        case kUserStateItemTmpDir:
            state["TmpDir"] = item->value;
            break;
        default:
            break;
        }
    }
    state["Items"] = std::move(numbers);
    return state;
}

} // namespace

sandbox_user_state_item_buffer_t sandbox_user_state_item_buffer_create() {
    return new sandbox_user_state_item_buffer;
}

int sandbox_set_user_state_item(sandbox_user_state_item_buffer_t buffer, uint32_t uid,
                                uint64_t item, const void* value) {
    if (!buffer || item < kUserStateItemRemoveHome || item > kUserStateItemEnd)
        return EINVAL;
    if (takesValue(item) && !value)
        return EINVAL;
    Value stored;
    if (item == kUserStateItemBootedInto)
        stored = Value(int64_t(*static_cast<const uint32_t*>(value)));
    else if (takesValue(item))
        stored = Value(std::string(static_cast<const char*>(value)));
    buffer->items.push_back({uid, item, std::move(stored)});
    return 0;
}

int sandbox_user_state_item_buffer_send(sandbox_user_state_item_buffer_t buffer) {
    if (!buffer) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard guard(sendMutex());
    if (injection().remaining > 0) {
        --injection().remaining;
        errno = injection().errnum;
        return -1;
    }
    std::map<uint32_t, std::vector<const sandbox_user_state_item_buffer::Item*>> byUid;
    for (const auto& item : buffer->items)
        byUid[item.uid].push_back(&item);
    std::error_code ec;
    std::filesystem::create_directories(DevicePath(kStateDirectory), ec);
    for (const auto& [uid, items] : byUid) {
        Dictionary state = applied(userHomeState(uid), items);
        if (!writePropertyListFile(homeStatePath(uid), state, PropertyListFormat::Binary, 0600).ok()) {
            errno = EIO;
            return -1;
        }
    }
    return 0;
}

void sandbox_user_state_item_buffer_destroy(sandbox_user_state_item_buffer_t buffer) {
    delete buffer;
}

Dictionary userHomeState(uint32_t uid) {
    auto value = readPropertyListFile(homeStatePath(uid));
    if (!value.ok() || !value->isDictionary())
        return {};
    return value->asDictionary();
}

void failNextBufferSends(int errnum, int count) {
    std::lock_guard guard(sendMutex());
    injection() = {errnum, count};
}

} // namespace platform::sandbox

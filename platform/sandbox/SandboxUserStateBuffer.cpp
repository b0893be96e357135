/*
 * Collects user-state items in a heap buffer and passes them to the kernel in one send. Callers
 * create a buffer, add items, send it and destroy it; each item is checked as it is added, so a
 * refused one never enters the buffer.
 */
#include "platform/sandbox/SandboxUserStateBuffer.h"

#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SandboxKernelCalls.h"

#include <cerrno>
#include <string>

namespace platform::sandbox {

struct sandbox_user_state_item_buffer {
    std::vector<simkernel::SandboxHomeItem> items;
};

static bool takesValue(uint64_t item) {
    // Relies on the items that carry a value being consecutive, 17 to 19; 16 and 20 fall outside.
    return item >= kUserStateItemBootedInto && item <= kUserStateItemTmpDir;
}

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
    // The item decides how the pointer is read: a uint32_t for 17, a NUL-terminated string for 18
    // and 19. A pointer of the wrong type cannot be detected.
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
    // An armed fault takes the place of the send, so the kernel is not asked.
    int error = simkernel::takeFault(kBufferSendFault);
    if (error == 0)
        error = simkernel::sandboxSendHomeItems(buffer->items);
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

void sandbox_user_state_item_buffer_destroy(sandbox_user_state_item_buffer_t buffer) {
    // Deleting a null buffer does nothing.
    delete buffer;
}

Dictionary userHomeState(uint32_t uid) {
    return simkernel::sandboxHome(uid);
}

} // namespace platform::sandbox

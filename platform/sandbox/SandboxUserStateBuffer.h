#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <vector>

// The sandbox library's user-state item buffers: items for a uid are collected in a buffer
// and handed to the kernel in one send. The kernel keeps, per uid, the home and tmp paths a
// user was given and whether the device is booted into that user; a removal item drops them.
// `simkernel` keeps it, with the rest of the sandbox state.
namespace platform::sandbox {

// The fault a test arms (simkernel's armFault) to make a send fail with the armed number,
// changing nothing.
inline constexpr const char* kBufferSendFault = "sandbox.user_state_item_buffer_send";

inline constexpr uint64_t kUserStateItemRemoveHome = 16; // no value
inline constexpr uint64_t kUserStateItemBootedInto = 17; // const uint32_t*: 1 booted, 0 bubble
inline constexpr uint64_t kUserStateItemHomeDir = 18;    // const char*
inline constexpr uint64_t kUserStateItemTmpDir = 19;     // const char*
inline constexpr uint64_t kUserStateItemEnd = 20;        // no value, last

struct sandbox_user_state_item_buffer;
using sandbox_user_state_item_buffer_t = sandbox_user_state_item_buffer*;

sandbox_user_state_item_buffer_t sandbox_user_state_item_buffer_create();
// 0, or EINVAL for an unknown item or a missing value (the buffer keeps what it had).
int sandbox_set_user_state_item(sandbox_user_state_item_buffer_t buffer, uint32_t uid,
                                uint64_t item, const void* value);
// 0, or -1 with errno (EIO when the kernel cannot be reached).
int sandbox_user_state_item_buffer_send(sandbox_user_state_item_buffer_t buffer);
void sandbox_user_state_item_buffer_destroy(sandbox_user_state_item_buffer_t buffer);

// What the kernel holds for a uid: "Items" (the item numbers of the last send, in order),
// and after an adding send "BootedInto", "HomeDir" and "TmpDir". Empty when nothing was sent.
Dictionary userHomeState(uint32_t uid);

} // namespace platform::sandbox

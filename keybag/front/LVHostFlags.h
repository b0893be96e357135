#pragma once

#include <cstdint>

// The host's multi-user word: bit 31 set means multi-user mode, the low 31 bits are then
// the current user's id.
namespace lockvaultd {

inline constexpr uint32_t kLVMultiUserModeBit = 0x80000000u;

// The kernel call's result; the word is set only on success.
uint32_t get_host_multiuser_flags(uint32_t* flags);
uint32_t set_host_multiuser_flags(uint32_t flags);
// The current uid in multi-user mode, else -1 (also when the word cannot be read).
int32_t get_multiuser_current_uid();
bool is_multiuser_device();

} // namespace lockvaultd

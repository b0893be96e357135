#pragma once

#include <cstddef>
#include <cstdint>

// The secure-element half of stash creation, for a bag bound to the secure element.
namespace lockvaultd {

// Soft-recovery reasons of a failed secure-element update.
inline constexpr uint8_t kLVStashRecoveryNoSession = 2;
inline constexpr uint8_t kLVStashRecoveryAuthorizeFailed = 10;
// The statistics source of stash creation.
inline constexpr uint8_t kLVStashRecoverySource = 2;
// Where the element's data reports the slot authorized for update, after its ten slot bytes.
inline constexpr size_t kLVStashUpdateSlotByte = 10;

// On the secure-element queue: authorizes (modes 1 and 2) or withdraws the element's update
// of the bag's slot. When the element cannot be reached or refuses the authorization, the
// bag is unbound from it with the secret instead. 0 or -1.
int lv_stash_secure_element_update(int32_t handle, const void* secret, uint32_t length,
                                   bool authorize);

} // namespace lockvaultd

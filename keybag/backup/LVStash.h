#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

// The stash bag: a copy of the caller's bag made with the passcode, kept by the key store
// across the next boot, and the restore bag file handed out once.
namespace lockvaultd {

inline constexpr const char* kLVRestoreBagPath = "/private/var//keybags/restorebag.kb";

// Stash modes that authorize a secure-element update; every other mode de-authorizes it.
inline constexpr uint32_t kLVStashModeAuthorizeFirst = 1;
inline constexpr uint32_t kLVStashModeAuthorizeSecond = 2;

// On the passcode queue (creation then syncs onto the secure-element queue). The key store's
// code, 0 on success; verification answers -1 on any failure.
int lockvaultd_stashcreate(int32_t handle, const void* secret, uint32_t length, uint32_t mode);
int lockvaultd_stashcommit(int32_t handle);
int lockvaultd_stashverify(int32_t handle, uint32_t* state);
int lockvaultd_stashdestroy();
// The restore bag's bytes, deleting the file; none when there is none or it cannot be read.
std::optional<platform::Data> lockvaultd_stashload();

} // namespace lockvaultd

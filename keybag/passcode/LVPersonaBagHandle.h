#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

// Which bag a request acts on: the foreground user's when the caller runs in that user's
// persona, else the system bag.
namespace lockvaultd {

// The key store's handle of the foreground user's bag.
inline constexpr int32_t kLVForegroundBagHandle = -3;

// The foreground session's uid, -1 when none.
int32_t lv_foreground_user_id();
// The caller (by the persona it runs in, -1 for none) belongs to the foreground user.
bool lv_caller_is_foreground(int persona);
// -3 for a caller of the foreground user, else 0.
int32_t persona_bag_handle(int persona);
// The caller's keybag file: the foreground user's entry of "userbag.kb" or "systembag.kb".
std::optional<platform::Dictionary> lv_load_caller_keybag(int persona);

} // namespace lockvaultd

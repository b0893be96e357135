#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

// What the passcode operations ask of the foreground user's lockout model: its lock-state
// dictionary and the three unlock notes.
namespace lockvaultd {

std::optional<platform::Dictionary> lv_lock_model_copy_lock_state_info(int32_t uid);
void lv_lock_model_note_passcode_entry_began();
void lv_lock_model_note_unlock_succeeded();
void lv_lock_model_note_unlock_failed();

} // namespace lockvaultd

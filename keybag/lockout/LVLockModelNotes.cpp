#include "keybag/lockout/LVLockModelNotes.h"

#include "keybag/lockout/QLVDeviceLockModel.h"
#include "keybag/passcode/LVPersonaBagHandle.h"

namespace lockvaultd {

// The notes go to the foreground user's model; without a foreground session that is the
// model of the uid -1, as the foreground user id reads then.
static uint32_t foregroundModelUID() {
    return uint32_t(lv_foreground_user_id());
}

std::optional<platform::Dictionary> lv_lock_model_copy_lock_state_info(int32_t uid) {
    return copy_lock_state_info(uint32_t(uid));
}

void lv_lock_model_note_passcode_entry_began() {
    lock_model_note_passcode_entry_began(foregroundModelUID());
}

void lv_lock_model_note_unlock_succeeded() {
    lock_model_note_unlock_succeeded(foregroundModelUID());
}

void lv_lock_model_note_unlock_failed() {
    lock_model_note_unlock_failed(foregroundModelUID());
}

} // namespace lockvaultd

#include "keybag/passcode/LVPersonaBagHandle.h"

#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "keybag/sessions/LVUserSessionTable.h"

namespace lockvaultd {

int32_t lv_foreground_user_id() {
    return findCurrentForegroundID();
}

bool lv_caller_is_foreground(int persona) {
    int32_t foreground = lv_foreground_user_id();
    return foreground != -1 && foreground == persona;
}

int32_t persona_bag_handle(int persona) {
    return lv_caller_is_foreground(persona) ? kLVForegroundBagHandle : kJPKSystemBagHandle;
}

std::optional<platform::Dictionary> lv_load_caller_keybag(int persona) {
    int32_t foreground = lv_foreground_user_id();
    if (foreground != -1 && foreground == persona)
        return LVLoadUserKeybag(foreground);
    return LVLoadSystemKeyBag();
}

} // namespace lockvaultd

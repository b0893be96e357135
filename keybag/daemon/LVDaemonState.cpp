/*
 * Holds one atomic flag, false at start, that threads can set and read without a lock.
 */
#include "keybag/daemon/LVDaemonState.h"

#include <atomic>

namespace lockvaultd {

namespace {

std::atomic<bool> gFirstUnlock{false};

} // namespace

bool lv_first_unlock_seen() {
    return gFirstUnlock.load();
}

void lv_set_first_unlock_seen() {
    gFirstUnlock.store(true);
}

} // namespace lockvaultd

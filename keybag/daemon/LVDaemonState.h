#pragma once

// Process-wide flags of the daemon. The queues are in LVQueues.h.
namespace lockvaultd {

// Set when the first unlock since boot is seen; never goes back to false.
bool lv_first_unlock_seen();
void lv_set_first_unlock_seen();

} // namespace lockvaultd

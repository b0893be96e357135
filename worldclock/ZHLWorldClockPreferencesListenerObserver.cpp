#include "worldclock/ZHLWorldClockPreferencesListenerObserver.h"

namespace meridians {

bool ZHLWorldClockPreferencesListenerObserver::isEqual(
    const ZHLWorldClockPreferencesListenerObserver& other) const {
    if (this == &other)
        return true;
    // Without a queue a record is equal to itself alone.
    return queue_ && queue_ == other.queue_ && block_ == other.block_;
}

} // namespace meridians

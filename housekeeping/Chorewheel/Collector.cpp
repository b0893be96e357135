/*
 * Fills one dictionary in two stages, first on the calling thread, then on a worker.
 */
#include "housekeeping/Chorewheel/Collector.h"

#include "housekeeping/Chorewheel/HistogramWorker.h"
#include "housekeeping/Chorewheel/LockStateWatch.h"
#include "housekeeping/Chorewheel/VolumeFigures.h"
#include "platform/stats/TYClient.h"

#include <thread>

namespace chorewheel {

ResultDictionary collect() {
    ResultDictionary dictionary;
    addVolumeFigures(dictionary);
    // Clears the handled flag, without which onLockState() would ignore a new state of 0.
    LockStateWatch::shared().reset();
    std::thread worker(gatherHistograms, std::ref(dictionary));
    // The worker writes to this local dictionary by reference, so it must end first.
    worker.join();
    return dictionary;
}

void sendEntries(const ResultDictionary& dictionary) {
    for (const auto& entry : dictionary)
        TYClientSetValueForScalarKey(entry.first, int64_t(entry.second));
}

} // namespace chorewheel

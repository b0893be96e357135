/*
 * Walks the selector table on the worker thread, one blocking request at a time, and turns each
 * answer into dictionary keys. LockStateWatch decides before each request whether to go on and can
 * break one in progress with SIGUSR1. A request that fails adds nothing, while the keys of earlier
 * rows stay.
 */
#include "housekeeping/Chorewheel/HistogramWorker.h"

#include "housekeeping/Chorewheel/FileSystemInfoRequest.h"
#include "housekeeping/Chorewheel/LockStateWatch.h"
#include "housekeeping/Chorewheel/SelectorTable.h"
#include "platform/dispatch/Queue.h"
#include "platform/log/SystemLog.h"

#include <cstdio>
#include <syslog.h>

namespace chorewheel {

namespace {

void logInterruption() {
    const pid_t tid = takeInterruptedThread();
    if (tid == 0)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "SIGUSR1 received by TID(%u)\n", unsigned(tid));
    platform::log::syslogLine(LOG_NOTICE, line);
}

} // namespace

void gatherHistograms(ResultDictionary& dictionary) {
    // Goes before start(), since SIGUSR1 with its default action would end the process.
    installInterruptHandler();
    auto queue = platform::dispatch::Queue::serial("com.velbin.chore_wheel.lockstate");
    if (!queue)
        return;
    LockStateWatch& watch = LockStateWatch::shared();
    // Without the registration the histograms are gathered all the same.
    watch.start(queue);
    for (const SelectorRow& row : histogramSelectors()) {
        if (!watch.beginRequest())
            break;
        const int error = get_fs_info(row.selector);
        watch.endRequest();
        logInterruption();
        if (error == 0)
            addSelectorKeys(dictionary, row, fsInfoRequest().values);
    }
    watch.cancel();
}

} // namespace chorewheel

/*
 * Runs a timed dummy import that changes no data, which exercises progress, cancellation and the
 * writer transaction.
 */
#include "songlibrary/Daemon/Import/SVDTestImportOperation.h"

#include "platform/dispatch/Clock.h"

#include <chrono>

namespace songvaultd {

void SVDTestImportOperation::main() {
    const bool ok = writerTransactionWithBlock(
        [this](const std::shared_ptr<SVDActiveTransaction>&, const platform::Error&) {
            for (int step = 0; step < 10; ++step) {
                platform::Clock::sleepFor(std::chrono::milliseconds(500));
                if (isCancelled())
                    break;
                setProgress(float(step) / 10.0f);
            }
            // Asked again after the loop, so a cancellation during or after the last step still
            // counts.
            return !isCancelled();
        });
    setSuccess(ok);
}

} // namespace songvaultd

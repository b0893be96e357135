/*
 * Keeps the reports of a signal source as plain words, so that a test can compare a whole run of
 * them with what it expects, whichever thread they came in on.
 */
#pragma once

#include "appregistry/QSTSyncSignalSource.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace appregistry::test {

// What a signal source reported, in order: "changes" or "reset".
class QSTSyncSignalRecorder : public QSTSyncSignalSourceDelegate {
public:
    void syncSignalSourceHasChanges(QSTSyncSignalSource& source) override { record("changes", source); }
    void syncSignalSourceNeedsReset(QSTSyncSignalSource& source) override { record("reset", source); }

    std::vector<std::string> take() {
        std::lock_guard guard(mutex_);
        return std::exchange(reports_, {});
    }
    // Runs on the first report only.
    std::function<void(QSTSyncSignalSource&)> onFirstReport;

private:
    void record(const char* what, QSTSyncSignalSource& source) {
        // Decided under the lock but acted on after it, so the hook may call take() or cause
        // another report without deadlocking on mutex_.
        bool first = false;
        {
            std::lock_guard guard(mutex_);
            reports_.push_back(what);
            first = ++count_ == 1;
        }
        if (first && onFirstReport)
            onFirstReport(source);
    }

    std::mutex mutex_;
    std::vector<std::string> reports_;
    // take() does not reset this, so the hook runs at most once per recorder.
    int count_ = 0;
};

} // namespace appregistry::test

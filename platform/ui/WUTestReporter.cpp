/*
 * Holds the process's one reporter as an atomic raw pointer, which starts null and is not deleted
 * here.
 */
#include "platform/ui/WUTestReporter.h"

#include <atomic>

namespace platform::ui {

namespace {

std::atomic<WUTestReporter*> sharedReporter{nullptr};

} // namespace

WUTestReporter* WUTestReporter::shared() {
    return sharedReporter.load();
}

void WUTestReporter::setShared(WUTestReporter* reporter) {
    sharedReporter.store(reporter);
}

} // namespace platform::ui

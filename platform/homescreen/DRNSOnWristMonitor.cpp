/*
 * One process-wide atomic flag backs every monitor, so a fixture's change shows in them all.
 */
#include "platform/homescreen/DRNSOnWristMonitor.h"

#include <atomic>

namespace {
std::atomic<bool> onWrist{true};
} // namespace

bool DRNSOnWristMonitor::isOnWrist() const {
    return onWrist.load();
}

void DRNSOnWristMonitor::setOnWristForFixture(bool value) {
    onWrist.store(value);
}

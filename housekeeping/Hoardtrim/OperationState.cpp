#include "housekeeping/Hoardtrim/OperationState.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "platform/dispatch/Queue.h"

namespace hoardtrim {

OperationState::OperationState()
    : queue_(platform::dispatch::Queue::serial("com.velbin.hoard_purge_services_operation_queue")) {
}

bool OperationState::begin() {
    bool begun = false;
    queue_->sync([&] {
        if (operationCancelled_) {
            operationCancelled_ = false;
            return;
        }
        ++operationRefcount_;
        begun = true;
    });
    return begun;
}

void OperationState::end() {
    queue_->sync([&] {
        if (--operationRefcount_ < 0) {
            purgeLog().error("UNBALANCED: operation refcount went below zero, resetting to zero");
            operationRefcount_ = 0;
        }
    });
}

void OperationState::cancel() {
    queue_->sync([&] { operationCancelled_ = true; });
}

bool OperationState::cancelled() {
    bool was = false;
    queue_->sync([&] {
        was = operationCancelled_;
        operationCancelled_ = false;
    });
    return was;
}

} // namespace hoardtrim

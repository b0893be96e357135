#pragma once

#include <memory>

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Work.h"

namespace crated {

// Runs work asynchronously on queue inside a service transaction, so the service manager does
// not end the daemon while it is queued or running. Callable from any thread.
void QRVDispatchAsyncInTransaction(const std::shared_ptr<platform::dispatch::Queue>& queue,
                                   platform::dispatch::Work work);

} // namespace crated

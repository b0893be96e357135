#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/Queue.h"

namespace installhelper {

// Holds a service transaction from now until the block, run asynchronously on the queue,
// has returned.
void ZERunTransactionalTask(const std::shared_ptr<platform::dispatch::Queue>& queue,
                            std::function<void()> block);

// A counted guard: the CPU-usage monitor of this process is off while at least one
// assertion is open. Calls must pair.
void ZEAssertHighResourceUsage();
void ZEClearResourceAssertion();

// The crash report's text for an uncaught exception, as ZECrashOnException leaves it.
std::string ZECrashReportText(const std::exception& exception);

// Leaves ZECrashReportText in the crash-report annotation and aborts.
[[noreturn]] void ZECrashOnException(const std::exception& exception);

} // namespace installhelper

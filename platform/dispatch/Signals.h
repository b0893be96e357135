#pragma once

namespace platform::dispatch {

// Blocks `signo` in the calling thread. A signal source reads its signal from a signalfd, which
// sees it only while no thread takes it the ordinary way: call this in main() for each such
// signal before any thread starts (threads inherit the mask). The dispatch library's own
// threads block every asynchronous signal, so they never take one.
void blockSignal(int signo);

namespace detail {
// For the library's threads: blocks all signals but those raised by faults.
void blockAsyncSignals();
} // namespace detail

} // namespace platform::dispatch

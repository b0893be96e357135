#pragma once

#include "platform/dispatch/Source.h"

#include <mutex>

namespace platform::dispatch {

// Fires when the process receives a signal; data() is how many arrived since the last handler
// call (the kernel folds repeats of a standard signal that are still pending). It reads them
// from a signalfd, so the signal must be blocked in every thread: creating the source blocks
// it in the calling thread only; call blockSignal() early in main() (see Signals.h). Send the
// signal to the process (kill), not to one thread (raise).
class SignalSource final : public Source {
public:
    // Null when a signalfd cannot be made for signo.
    static std::shared_ptr<SignalSource> create(int signo, std::shared_ptr<Queue> queue);
    ~SignalSource() override;

    int signalNumber() const { return signo_; }

private:
    SignalSource(int signo, std::shared_ptr<Queue> queue)
        : Source(std::move(queue)), signo_(signo) {}

    void disarm() override;

    const int signo_;
    std::mutex listenMutex_;
    std::uint64_t listener_ = 0;
};

} // namespace platform::dispatch

#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace appinstall {

// The frames a socket has read and handed on that its delegate has not yet handled: bounded in
// bytes, though a frame of any size may always go when nothing else waits.
class FRYFrameReadAhead {
public:
    explicit FRYFrameReadAhead(size_t byteBudget) : budget_(byteBudget) {}

    // Waits until a frame of `bytes` fits, then counts it.
    void admit(size_t bytes);
    // The delegate is done with a frame admit() counted.
    void handled(size_t bytes);
    // Waits until every frame counted has been handled.
    void drain();

private:
    const size_t budget_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t bytes_ = 0;
    size_t frames_ = 0;
};

} // namespace appinstall

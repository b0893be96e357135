#include "appinstall/FRYFrameReadAhead.h"

namespace appinstall {

void FRYFrameReadAhead::admit(size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return frames_ == 0 || bytes_ + bytes <= budget_; });
    bytes_ += bytes;
    ++frames_;
}

void FRYFrameReadAhead::handled(size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        bytes_ -= bytes;
        --frames_;
    }
    changed_.notify_all();
}

void FRYFrameReadAhead::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return frames_ == 0; });
}

} // namespace appinstall

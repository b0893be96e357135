#pragma once

#include "platform/dispatch/Source.h"

#include <mutex>

namespace platform::dispatch {

// Fires while a descriptor is readable (end of file and errors count), again after each
// handler call for as long as data remains; data() is the number of bytes ready (0 at end of
// file). The descriptor stays the caller's: the source watches a duplicate, which it closes
// before the cancel handler runs, so the cancel handler is where the caller closes its own.
class ReadSource final : public Source {
public:
    // Null when the descriptor cannot be watched (a bad descriptor, a regular file).
    static std::shared_ptr<ReadSource> create(int fd, std::shared_ptr<Queue> queue);
    ~ReadSource() override;

    int fd() const { return fd_; }

private:
    ReadSource(int fd, int watched, std::shared_ptr<Queue> queue);

    void readable();
    void afterHandler() override;
    void disarm() override;

    const int fd_;
    std::mutex watchMutex_; // guards the duplicate against close while in use
    int watched_;
    std::uint64_t registration_ = 0;
};

} // namespace platform::dispatch

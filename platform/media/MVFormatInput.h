#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/MVError.h"

#include <atomic>
#include <chrono>
#include <memory>

struct AVFormatContext;
struct AVIOContext;

namespace platform::media {

// A demuxer over a descriptor the caller keeps open: reads with pread, so several inputs over
// one descriptor never disturb each other's position. Only QuickTime and MPEG-4 files are
// read, within the caps of MVMediaLimits.h.
class MVFormatInput {
public:
    static Result<std::unique_ptr<MVFormatInput>> open(int fd);
    ~MVFormatInput();
    MVFormatInput(const MVFormatInput&) = delete;
    MVFormatInput& operator=(const MVFormatInput&) = delete;

    AVFormatContext* format() const { return format_; }
    // Reads fail once `seconds` from now have passed or once `*cancel` is set (may be null).
    void setLimits(double seconds, const std::atomic<bool>* cancel);

    explicit MVFormatInput(int fd);

private:
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    static int interrupted(void* opaque);

    int fd_;
    int64_t position_ = 0;
    int64_t size_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    const std::atomic<bool>* cancel_ = nullptr;
};

} // namespace platform::media

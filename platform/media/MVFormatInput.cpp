/*
 * Lets libavformat demux a movie through callbacks on a borrowed descriptor instead of a path.
 * open checks the descriptor, sets the limits, then builds the I/O context and the format context
 * around the new object, whose address both keep as their opaque pointer. The object therefore has
 * to stay at one heap address, and the descriptor open, while the format context is in use.
 */
#include "platform/media/MVFormatInput.h"

#include "platform/media/MVMediaLimits.h"
#include "platform/media/MVSeekPosition.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::media {

namespace {
constexpr int kIOBufferSize = 64 * 1024;
}

MVFormatInput::MVFormatInput(int fd) : fd_(fd) {}

// With custom I/O, closing the input leaves the I/O context alone, so it is freed here afterwards.
// The buffer is taken from io_ because libavformat may have replaced the one allocated in open.
MVFormatInput::~MVFormatInput() {
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

int MVFormatInput::readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<MVFormatInput*>(opaque);
    ssize_t n;
    do
        n = ::pread(self->fd_, buffer, size_t(size), self->position_);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    // libavformat expects this code at the end of the file, not a count of 0.
    if (n == 0)
        return AVERROR_EOF;
    self->position_ += n;
    return int(n);
}

int64_t MVFormatInput::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MVFormatInput*>(opaque);
    return MVSeekPosition(self->position_, self->size_, offset, whence);
}

int MVFormatInput::interrupted(void* opaque) {
    auto* self = static_cast<MVFormatInput*>(opaque);
    if (self->cancel_ && self->cancel_->load())
        return 1;
    return std::chrono::steady_clock::now() > self->deadline_ ? 1 : 0;
}

// The deadline is a fixed moment, so a further call restarts the clock. Just the pointer to the
// flag is kept, so the flag must outlive its use here.
void MVFormatInput::setLimits(double seconds, const std::atomic<bool>* cancel) {
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(seconds));
    cancel_ = cancel;
}

Result<std::unique_ptr<MVFormatInput>> MVFormatInput::open(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return mediaError(kMVErrorUnreadable, "not a readable regular file");
    auto input = std::make_unique<MVFormatInput>(fd);
    input->size_ = st.st_size;
    input->setLimits(kMVReadTimeoutSeconds, nullptr);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    input->io_ =
        avio_alloc_context(buffer, kIOBufferSize, 0, input.get(), &readPacket, nullptr, &seek);
    if (!input->io_) {
        av_free(buffer);
        return mediaError(kMVErrorUnreadable, "out of memory");
    }
    AVFormatContext* format = avformat_alloc_context();
    format->pb = input->io_;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->probesize = kMVProbeBytes;
    format->max_analyze_duration = kMVAnalyzeMicroseconds;
    format->interrupt_callback = {&interrupted, input.get()};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    int rc = avformat_open_input(&format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return libavError(rc, "opening the movie");
    // Stored only now: on failure avformat_open_input frees the context itself, and the destructor
    // must not meet it again. From here on, an early return closes it through the destructor.
    input->format_ = format;
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0)
        return libavError(rc, "reading the streams");
    return input;
}

} // namespace platform::media

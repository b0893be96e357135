/*
 * Lets libavformat mux a movie into a borrowed descriptor through callbacks that track their own
 * position and size. create empties the file and wires the callbacks; then come writeHeader, the
 * caller's packets through format(), and writeTrailer. If the muxer has to move the index to the
 * front, it asks for a second, read-only view of the file, which openAgain serves from the same
 * descriptor and closeAgain releases.
 */
#include "platform/media/MVFormatOutput.h"

#include "platform/media/MVFormatInput.h"
#include "platform/media/MVSeekPosition.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace platform::media {

namespace {
constexpr int kIOBufferSize = 64 * 1024;

void freeIO(AVIOContext*& io) {
    if (!io)
        return;
    av_freep(&io->buffer);
    avio_context_free(&io);
}
} // namespace

// What the muxer reads back while it shifts the data behind a moved index.
struct MVFormatOutput::Reader {
    // Has its own position, so reading back doesn't move the place where the muxer writes.
    int fd;
    int64_t position = 0;
    int64_t size = 0;

    static int read(void* opaque, uint8_t* buffer, int size) {
        auto* r = static_cast<Reader*>(opaque);
        ssize_t n;
        do
            n = ::pread(r->fd, buffer, size_t(size), r->position);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        r->position += n;
        return int(n);
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* r = static_cast<Reader*>(opaque);
        // A size query moves nothing. The force flag may be combined with each mode, so it is
        // masked off before comparing.
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE)
            return r->size;
        if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
            offset += r->position;
        else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
            offset += r->size;
        if (offset < 0)
            return AVERROR(EINVAL);
        r->position = offset;
        return offset;
    }
};

MVFormatOutput::MVFormatOutput(int fd) : fd_(fd) {}

// Nothing is flushed here, so a movie dropped before writeTrailer stays incomplete.
MVFormatOutput::~MVFormatOutput() {
    avformat_free_context(format_);
    freeIO(io_);
}

int MVFormatOutput::writePacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<MVFormatOutput*>(opaque);
    int done = 0;
    // pwrite may take less than asked: if 40000 of 65536 bytes go out, the next pass sends the
    // other 25536. A result of 0 becomes EIO, or the loop could spin.
    while (done < size) {
        ssize_t n = ::pwrite(self->fd_, buffer + done, size_t(size - done), self->position_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        done += int(n);
        self->position_ += n;
    }
    // The size is the furthest byte reached, as the muxer seeks back to patch fields. After 1000
    // bytes, writing 8 at offset 40 leaves the position at 48 and the size at 1000.
    self->size_ = std::max(self->size_, self->position_);
    return size;
}

int64_t MVFormatOutput::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MVFormatOutput*>(opaque);
    return MVSeekPosition(self->position_, self->size_, offset, whence);
}

int MVFormatOutput::openAgain(AVFormatContext* s, AVIOContext** pb, const char*, int flags,
                              AVDictionary**) {
    auto* self = static_cast<MVFormatOutput*>(s->opaque);
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM);
    // The size is a snapshot from this moment; the reader doesn't see later growth through it.
    auto* reader = new Reader{self->fd_, 0, self->size_};
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    *pb =
        avio_alloc_context(buffer, kIOBufferSize, 0, reader, &Reader::read, nullptr, &Reader::seek);
    if (!*pb) {
        av_free(buffer);
        delete reader;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int MVFormatOutput::closeAgain(AVFormatContext*, AVIOContext* pb) {
    if (!pb)
        return 0;
    // The I/O context holds the one pointer to the reader, so the reader goes first.
    delete static_cast<Reader*>(pb->opaque);
    freeIO(pb);
    return 0;
}

Result<std::unique_ptr<MVFormatOutput>> MVFormatOutput::create(int fd, const char* muxer) {
    if (fd < 0)
        return mediaError(kMVErrorUnreadable, "no output descriptor");
    // Without this, a longer old file would leave its tail behind the new movie. It runs before
    // the muxer is set up, so the old content is gone even when a later step fails.
    if (::ftruncate(fd, 0) != 0)
        return Error::posix(errno, "emptying the output");
    auto output = std::make_unique<MVFormatOutput>(fd);
    int rc = avformat_alloc_output_context2(&output->format_, nullptr, muxer, nullptr);
    if (rc < 0)
        return libavError(rc, "the muxer");
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    output->io_ =
        avio_alloc_context(buffer, kIOBufferSize, 1, output.get(), nullptr, &writePacket, &seek);
    if (!output->io_) {
        av_free(buffer);
        return mediaError(kMVErrorUnreadable, "out of memory");
    }
    output->format_->pb = output->io_;
    output->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // openAgain gets the format context, not this object, and finds its way back through this
    // pointer.
    output->format_->opaque = output.get();
    output->format_->io_open = &openAgain;
    output->format_->io_close2 = &closeAgain;
    return output;
}

Status MVFormatOutput::writeHeader(AVDictionary** options) {
    int rc = avformat_write_header(format_, options);
    if (rc < 0)
        return libavError(rc, "writing the movie's header");
    return {};
}

// Needs a written header. When the index moves to the front, openAgain and closeAgain are called
// from in here.
Status MVFormatOutput::writeTrailer() {
    int rc = av_write_trailer(format_);
    if (rc < 0)
        return libavError(rc, "writing the movie's index");
    avio_flush(io_);
    return {};
}

} // namespace platform::media

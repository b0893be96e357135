#pragma once

#include "platform/foundation/Result.h"

#include <memory>

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;

namespace platform::media {

// A muxer (QuickTime unless told otherwise) writing into a descriptor the caller keeps open, with
// pwrite. Moving the index to the front (faststart) reads the file back through the same
// descriptor, so that one must be open for reading too; no path is ever opened again.
class MVFormatOutput {
public:
    static Result<std::unique_ptr<MVFormatOutput>> create(int fd, const char* muxer = "mov");
    ~MVFormatOutput();
    MVFormatOutput(const MVFormatOutput&) = delete;
    MVFormatOutput& operator=(const MVFormatOutput&) = delete;

    AVFormatContext* format() const { return format_; }
    // Writes the header with the muxer's options (movflags …), which it consumes.
    Status writeHeader(AVDictionary** options);
    Status writeTrailer();

    explicit MVFormatOutput(int fd);

private:
    struct Reader;
    static int writePacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    static int openAgain(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                         AVDictionary** options);
    static int closeAgain(AVFormatContext* s, AVIOContext* pb);

    int fd_;
    int64_t position_ = 0;
    int64_t size_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

} // namespace platform::media

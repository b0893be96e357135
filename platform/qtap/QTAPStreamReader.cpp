/*
 * Serves small reads and views from one fixed chunk and larger views from a second buffer that
 * grows. begin_ and end_ bound the chunk's unread bytes, and both paths take those first, so bytes
 * come out in stream order.
 */
#include "platform/qtap/QTAPStreamReader.h"

#include <algorithm>
#include <cstring>

namespace platform::QTAP {

namespace {
constexpr size_t kChunk = 64 * 1024; // below malloc's mmap threshold: cheap per parse
}

// Reading through the streambuf leaves the istream's own state flags untouched, even at the end.
StreamReader::StreamReader(std::istream& stream) : source_(stream.rdbuf()), buffer_(kChunk) {}

bool StreamReader::fill(size_t count) {
    if (end_ - begin_ >= count)
        return true;
    // Moving the unread bytes to the front frees the rest of the chunk, and overwrites what an
    // earlier view pointed at.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < count && source_) {
        const auto got = source_->sgetn(reinterpret_cast<char*>(buffer_.data() + end_),
                                        std::streamsize(buffer_.size() - end_));
        if (got <= 0)
            break;
        end_ += size_t(got);
    }
    return end_ >= count;
}

size_t StreamReader::read(uint8_t* into, size_t count) {
    // The cap keeps the request within what the buffer can hold.
    fill(std::min(count, kChunk));
    const size_t n = std::min(count, end_ - begin_);
    std::memcpy(into, buffer_.data() + begin_, n);
    begin_ += n;
    return n;
}

const uint8_t* StreamReader::view(size_t count) {
    if (count > kChunk)
        return viewLarge(count);
    if (!fill(count))
        return nullptr;
    const uint8_t* bytes = buffer_.data() + begin_;
    begin_ += count;
    return bytes;
}

// Grows by at most what was already read, so a claimed length never turns into memory the
// stream did not fill.
const uint8_t* StreamReader::viewLarge(size_t count) {
    large_.assign(buffer_.begin() + ptrdiff_t(begin_), buffer_.begin() + ptrdiff_t(end_));
    begin_ = end_ = 0;
    while (large_.size() < count) {
        const size_t have = large_.size();
        // For 200 KiB with nothing buffered, the steps are 64, 64 and 72 KiB: a chunk first, then
        // doubling, then the remainder.
        const size_t step = std::min(count - have, std::max(kChunk, have));
        large_.resize(have + step);
        const auto got = source_ ? source_->sgetn(reinterpret_cast<char*>(large_.data() + have),
                                                  std::streamsize(step))
                                 : 0;
        large_.resize(have + size_t(std::max<std::streamsize>(got, 0)));
        // A short step means the stream ended; the bytes gathered so far are consumed and do not
        // return to the chunk.
        if (size_t(std::max<std::streamsize>(got, 0)) < step)
            return nullptr;
    }
    return large_.data();
}

} // namespace platform::QTAP

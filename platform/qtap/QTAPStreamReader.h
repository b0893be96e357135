#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

namespace platform::QTAP {

// Reads a byte stream in chunks, handing out views of the next bytes. Memory grows only with
// bytes the stream really delivered, whatever length a record claims.
class StreamReader {
public:
    explicit StreamReader(std::istream& stream);

    // Up to count bytes copied out; answers how many the stream still had.
    size_t read(uint8_t* into, size_t count);
    // The next count bytes, valid until the next call; null when the stream ends first.
    const uint8_t* view(size_t count);

private:
    // At least count (no more than a chunk) buffered, unless the stream ends first.
    bool fill(size_t count);
    const uint8_t* viewLarge(size_t count);

    std::streambuf* source_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    std::vector<uint8_t> large_;
};

} // namespace platform::QTAP

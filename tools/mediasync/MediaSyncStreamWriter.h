#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mediasync {

// Writes a stream to a descriptor the way a slow or bursty sender would.
class MediaSyncStreamWriter {
public:
    struct Options {
        size_t chunkSize = 0;               // bytes per write; 0: as much as the descriptor takes
        std::chrono::milliseconds pause{0}; // between two chunks
    };

    explicit MediaSyncStreamWriter(Options options) : options_(options) {}

    // Every byte written, or false with the reason in error.
    bool write(int fd, std::span<const uint8_t> bytes, std::string* error) const;

private:
    Options options_;
};

} // namespace mediasync

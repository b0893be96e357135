#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform::QTAP {

// Writes QTAP records (see README.md) into memory: the fixtures of tests, benchmarks and the
// demo. A container's length is filled in when it ends.
class Writer {
public:
    void beginContainer(uint32_t code);
    void endContainer();
    void writeLeaf(uint32_t code, std::span<const uint8_t> bytes);
    // Big-endian in width bytes (1, 2, 4 or 8), the low bytes of the value.
    void writeInteger(uint32_t code, uint64_t value, size_t width);
    void writeString(uint32_t code, std::string_view text);

    size_t openContainers() const { return open_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> takeData() { return std::move(data_); }

private:
    void writeHeader(uint32_t code, uint32_t length);

    std::vector<uint8_t> data_;
    std::vector<size_t> open_; // offsets of open containers' length fields
};

} // namespace platform::QTAP

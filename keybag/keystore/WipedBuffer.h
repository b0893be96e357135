#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lockvaultd {

// A heap buffer of a fixed size that is zeroed before it is freed: DER entries, packed lists
// and key-store answers may carry passcodes and keys.
class WipedBuffer {
public:
    WipedBuffer() = default;
    explicit WipedBuffer(size_t size);
    WipedBuffer(const void* bytes, size_t size);
    ~WipedBuffer();
    WipedBuffer(WipedBuffer&& other) noexcept;
    WipedBuffer& operator=(WipedBuffer&& other) noexcept;
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    uint8_t* end() { return bytes_.get() + size_; }
    const uint8_t* end() const { return bytes_.get() + size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Zeroes and frees; the buffer is then empty.
    void wipe();

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

// Zeroes memory in a way the compiler keeps.
void wipeMemory(void* bytes, size_t size);

} // namespace lockvaultd

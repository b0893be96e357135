#include "keybag/keystore/WipedBuffer.h"

#include <cstring>
#include <new>
#include <openssl/crypto.h>

namespace lockvaultd {

void wipeMemory(void* bytes, size_t size) {
    if (bytes && size)
        OPENSSL_cleanse(bytes, size);
}

// An allocation failure leaves the buffer empty, for callers to report.
WipedBuffer::WipedBuffer(size_t size)
    : bytes_(size ? new (std::nothrow) uint8_t[size]() : nullptr), size_(bytes_ ? size : 0) {}

WipedBuffer::WipedBuffer(const void* bytes, size_t size) : WipedBuffer(size) {
    if (size_)
        std::memcpy(bytes_.get(), bytes, size_);
}

WipedBuffer::~WipedBuffer() {
    wipe();
}

WipedBuffer::WipedBuffer(WipedBuffer&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(other.size_) {
    other.size_ = 0;
}

WipedBuffer& WipedBuffer::operator=(WipedBuffer&& other) noexcept {
    if (this == &other)
        return *this;
    wipe();
    bytes_ = std::move(other.bytes_);
    size_ = other.size_;
    other.size_ = 0;
    return *this;
}

void WipedBuffer::wipe() {
    wipeMemory(bytes_.get(), size_);
    bytes_.reset();
    size_ = 0;
}

} // namespace lockvaultd

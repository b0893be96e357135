#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lockvaultd {

// The page a request's secrets are read into: the first secret at offset 0, the second at
// 1,024. Locked in memory where the limits allow, and zeroed before it is released.
class LVSecretPage {
public:
    static constexpr size_t kSlotSize = 1024;
    static constexpr int kSlots = 2;

    // None when the page cannot be reserved.
    static std::unique_ptr<LVSecretPage> reserve();
    ~LVSecretPage();
    LVSecretPage(const LVSecretPage&) = delete;
    LVSecretPage& operator=(const LVSecretPage&) = delete;

    uint8_t* slot(int index) { return base_ + index * kSlotSize; }
    size_t size() const { return size_; }

private:
    LVSecretPage(uint8_t* base, size_t size) : base_(base), size_(size) {}

    uint8_t* base_;
    size_t size_;
};

// Reads exactly `length` bytes of the handle `fd` to `base` in one read; 0 on success, 1 for
// a short or failed read, a zero length, a handle that is not a pipe, socket or regular file,
// or nothing to read within two seconds of the platform clock. Secrets are never logged.
int retrievePasscodeFromFileHandle(int fd, uint32_t length, uint8_t* base);

} // namespace lockvaultd

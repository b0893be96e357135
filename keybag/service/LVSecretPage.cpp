#include "keybag/service/LVSecretPage.h"

#include "keybag/front/LVLog.h"
#include "keybag/keystore/WipedBuffer.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

size_t pageSize() {
    long size = ::sysconf(_SC_PAGESIZE);
    size_t wanted = LVSecretPage::kSlotSize * LVSecretPage::kSlots;
    return size > 0 && static_cast<size_t>(size) >= wanted ? static_cast<size_t>(size) : wanted;
}

} // namespace

std::unique_ptr<LVSecretPage> LVSecretPage::reserve() {
    size_t size = pageSize();
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    // Keeps secrets out of swap where the limits allow; failing that is no reason to refuse.
    (void)::mlock(base, size);
    return std::unique_ptr<LVSecretPage>(new LVSecretPage(static_cast<uint8_t*>(base), size));
}

LVSecretPage::~LVSecretPage() {
    wipeMemory(base_, size_);
    ::munlock(base_, size_);
    ::munmap(base_, size_);
}

int retrievePasscodeFromFileHandle(int fd, uint32_t length, uint8_t* base) {
    if (length == 0)
        return 1;
    ssize_t got;
    do {
        got = ::read(fd, base, length);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(length)) {
        lockvaultd_log("retrievePasscodeFromFileHandle",
                       "Failed to read the retrievePasscodeFromFileHandle");
        return 1;
    }
    return 0;
}

} // namespace lockvaultd

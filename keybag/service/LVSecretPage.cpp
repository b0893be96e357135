#include "keybag/service/LVSecretPage.h"

#include "keybag/front/LVLog.h"
#include "keybag/keystore/WipedBuffer.h"
#include "platform/dispatch/Clock.h"

#include <cerrno>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

size_t pageSize() {
    long size = ::sysconf(_SC_PAGESIZE);
    size_t wanted = LVSecretPage::kSlotSize * LVSecretPage::kSlots;
    return size > 0 && static_cast<size_t>(size) >= wanted ? static_cast<size_t>(size) : wanted;
}

// A caller's pipe that never delivers must not hold the operation (and its thread) forever.
constexpr std::chrono::seconds kSecretReadPatience{2};
// How often a wait looks at the platform clock again, so a manual or scaled clock ends it.
constexpr std::chrono::milliseconds kPollSlice{10};

// Pipes, sockets and regular files can carry a secret; a terminal, device or directory cannot.
bool carriesSecrets(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode);
}

// Whether bytes (or the writer's end) arrived before the patience ran out.
bool readableInTime(int fd) {
    const auto deadline = platform::Clock::deadline(kSecretReadPatience);
    for (;;) {
        struct pollfd p {fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(kPollSlice.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (platform::Clock::now() >= deadline)
            return false;
    }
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
    if (!carriesSecrets(fd) || !readableInTime(fd)) {
        lockvaultd_log("retrievePasscodeFromFileHandle",
                       "Failed to read the retrievePasscodeFromFileHandle");
        return 1;
    }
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

#include "keybag/backup/LVStash.h"

#include "keybag/backup/LVStashSecureElement.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/keystore/JPKClient.h"
#include "keybag/keystore/LVKeyBagLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

// In a stash's creation, a bag bound to the secure element lets it be updated (or not) with the
// stash.
static int updateSecureElementAuthorization(int32_t handle, const void* secret, uint32_t length,
                                            uint32_t mode) {
    uint32_t state = 0;
    DKReturn code = jpk_get_lock_state(handle, &state);
    if (code != 0) {
        forward_log("lockvaultd_stashcreate", "get_lock_state() -> 0x%x", code);
        return int(code);
    }
    if (!(state & kJPKLockStateSEBound)) {
        forward_log("lockvaultd_stashcreate", "Keybag not bound to SE - not Authorizing");
        return 0;
    }
    bool authorize = mode == kLVStashModeAuthorizeFirst || mode == kLVStashModeAuthorizeSecond;
    return lv_stash_secure_element_update(handle, secret, length, authorize);
}

int lockvaultd_stashcreate(int32_t handle, const void* secret, uint32_t length, uint32_t mode) {
    forward_log("lockvaultd_stashcreate", "passcode=%s", secret ? "SECRET" : "NULL");
    DKReturn code = jpk_stash_create(handle, secret, length, mode);
    if (code != 0) {
        forward_log("lockvaultd_stashcreate", "jpk_stash_create failed %x", code);
        return int(code);
    }
    forward_log("lockvaultd_stashcreate", "jpk_stash_create success");
    int result = 0;
    // Passcode queue -> secure-element queue, the one way it may wait.
    lv_queues().secureElement->sync(
        [&] { result = updateSecureElementAuthorization(handle, secret, length, mode); });
    return result;
}

int lockvaultd_stashcommit(int32_t handle) {
    DKReturn code = jpk_stash_commit(handle);
    if (code != 0)
        forward_log("lockvaultd_stashcommit", "jpk_stash_commit failed %x", code);
    else
        forward_log("lockvaultd_stashcommit", "success");
    return int(code);
}

int lockvaultd_stashverify(int32_t handle, uint32_t* state) {
    bool flag = false;
    DKReturn code = jpk_stash_verify(handle, &flag);
    if (code != 0) {
        forward_log("lockvaultd_stashverify", "jpk_stash_verify failed %x", code);
        return -1;
    }
    forward_log("lockvaultd_stashverify", "JPK STASH VERIFY success");
    if (state)
        *state = flag ? 1 : 0;
    return 0;
}

int lockvaultd_stashdestroy() {
    DKReturn code = jpk_stash_destroy();
    forward_log("lockvaultd_stashdestroy", "jpk_stash_destroy %x", code);
    return int(code);
}

std::optional<platform::Data> lockvaultd_stashload() {
    const std::string path = platform::DevicePath(kLVRestoreBagPath);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        forward_log("lockvaultd_stashload", "could not open file: %s (%s)\n", kLVRestoreBagPath,
                    std::strerror(errno));
        return std::nullopt;
    }
    platform::FileDescriptor owner(fd);
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    platform::Data bytes(size_t(st.st_size));
    if (!platform::readExactly(fd, bytes.data(), bytes.size()))
        return std::nullopt;
    ::unlink(path.c_str());
    return bytes;
}

} // namespace lockvaultd

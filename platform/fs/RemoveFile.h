#pragma once

#include <cstdint>
#include <functional>

namespace platform::fs {

inline constexpr uint32_t kRemoveFileRecursive = 0x1;

// What an error callback tells the removal to do next.
enum RemoveFileCallbackResult : int {
    kRemoveFileProceed = 0, // go on; the item's error is the callback's business
    kRemoveFileSkip = 1,    // the same for this removal
    kRemoveFileStop = 2,    // end the removal, failing with the item's error
};

// The state of one removal: the error callback and, while it runs, the item's error number.
class RemoveFileState {
public:
    using ErrorCallback = std::function<int(RemoveFileState& state, const char* path)>;

    void setErrorCallback(ErrorCallback callback) { callback_ = std::move(callback); }
    const ErrorCallback& errorCallback() const { return callback_; }

    // The error of the item the callback was called for: 0, or -1 and EINVAL outside one.
    int errorNumber(int* errnum) const;
    void setErrorNumber(int errnum) { errnum_ = errnum; }

private:
    ErrorCallback callback_;
    int errnum_ = 0;
};

// Removes path, and with kRemoveFileRecursive everything below it, never following a link.
// Items with the user-immutable flag cannot be removed (EPERM). A failed item goes to the
// state's callback; without one the removal stops at the first failure. 0, or -1 and errno
// (ENOENT when path does not exist).
int removefile(const char* path, RemoveFileState* state, uint32_t flags);

} // namespace platform::fs

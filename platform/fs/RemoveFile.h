#pragma once

#include <cstdint>
#include <functional>

namespace platform::fs {

inline constexpr uint32_t kRemoveFileRecursive = 0x1;
// With kRemoveFileRecursive: empties a directory and keeps it.
inline constexpr uint32_t kRemoveFileKeepParent = 0x2;

// What an error callback tells the removal to do next.
enum RemoveFileCallbackResult : int {
    kRemoveFileProceed = 0, // go on; the item's error is the callback's business
    kRemoveFileSkip = 1,    // the same for this removal
    kRemoveFileStop = 2,    // end the removal, failing with the item's error
};

// What removefile_state_get reads.
enum RemoveFileStateKey : uint32_t {
    kRemoveFileStateErrno = 2, // int: the error of the item the error callback runs for
};

// The state of one removal: the error callback and, while it runs, the item's error number.
class RemoveFileState {
public:
    using ErrorCallback = std::function<int(RemoveFileState& state, const char* path)>;
    // Asked before each item goes (a directory before its contents): proceed removes it,
    // skip keeps it (a directory with all it holds), stop ends the removal without error.
    using ConfirmCallback =
        std::function<int(RemoveFileState& state, const char* path, void* context)>;

    void setErrorCallback(ErrorCallback callback) { callback_ = std::move(callback); }
    const ErrorCallback& errorCallback() const { return callback_; }
    void setConfirmCallback(ConfirmCallback callback, void* context) {
        confirm_ = std::move(callback);
        confirmContext_ = context;
    }
    // kRemoveFileProceed when no confirm callback is set.
    int confirm(const char* path) {
        return confirm_ ? confirm_(*this, path, confirmContext_) : kRemoveFileProceed;
    }

    // The error of the item the callback was called for: 0, or -1 and EINVAL outside one.
    int errorNumber(int* errnum) const;
    void setErrorNumber(int errnum) { errnum_ = errnum; }

private:
    ErrorCallback callback_;
    ConfirmCallback confirm_;
    void* confirmContext_ = nullptr;
    int errnum_ = 0;
};

// Reads the key's value into dst: 0, or -1 and EINVAL (no state or dst, an unknown key, or the
// error number outside an error callback).
int removefile_state_get(const RemoveFileState* state, uint32_t key, void* dst);

// Removes path, and with kRemoveFileRecursive everything below it, never following a link;
// kRemoveFileKeepParent keeps path itself (and does not ask to confirm it). Items with the
// user-immutable flag cannot be removed (EPERM). A failed item goes to the state's callback;
// without one the removal stops at the first failure. A skipped item keeps its directory,
// which then fails with ENOTEMPTY. 0, or -1 and errno (ENOENT when path does not exist).
int removefile(const char* path, RemoveFileState* state, uint32_t flags);

} // namespace platform::fs

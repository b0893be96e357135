#pragma once

#include "platform/fs/ProtectionClass.h"

#include <functional>

namespace platform::fs {

// Whether the device counts as locked right now.
using DeviceLockedPredicate = std::function<bool()>;

// The kernel's rule for class changes: while the device is locked, a change whose current or
// new class is A or B is refused. Whoever sets a class says where the lock state comes from
// (the kernel stand-in in a daemon, a switch in a test); rules without a source cannot be
// made, so no caller is left with a rule that silently accepts.
class ProtectionClassRules {
public:
    // Aborts on an empty predicate.
    explicit ProtectionClassRules(DeviceLockedPredicate deviceLocked);

    // The set-class file control: 0, or -1 and errno (EINVAL for a class outside 0...4; EPERM
    // while the device is locked when the current or the new class is A or B).
    int setProtectionClass(int fd, int32_t protectionClass) const;

private:
    DeviceLockedPredicate deviceLocked_;
};

} // namespace platform::fs

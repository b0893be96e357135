#pragma once

#include "platform/codesign/CodeSigningIdentity.h"
#include "platform/codesign/ProcessCode.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform::tube {

class ProcessImages;

// The executable of one image of a process. The kernel points /proc/<pid>/exe at the new
// program before it reports the exec, so a version that still matches says nothing of the
// file read through it. Where simkernel tracks images, the file is taken only when it is the
// one simkernel found for that version; without tracking, whatever /proc/<pid>/exe is now.
class ProcessExecutable {
public:
    // /proc/<pid>/exe, opened once; refused (EACCES) when `images` records another file, or
    // none, for `version`.
    static Result<FileDescriptor> open(pid_t pid, uint32_t version, const ProcessImages* images);

    // The verified signature of that same open file, against the platform key, for a process
    // whose code is only what that signature covers (see codesign::ProcessCode); `code`, when
    // given, gets what was judged, to judge again later.
    static Result<codesign::CodeSigningIdentity>
    verify(pid_t pid, uint32_t version, const ProcessImages* images,
           std::shared_ptr<codesign::ProcessCode>* code = nullptr);

    // Where the opened file is: the link's target, only while that path names the same file
    // (empty otherwise, or when the process is gone).
    static std::string pathOf(pid_t pid, const FileDescriptor& file);
};

} // namespace platform::tube

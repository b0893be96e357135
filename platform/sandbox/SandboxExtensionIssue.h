#pragma once

#include <cstdint>

// Sandbox extensions a daemon issues to a client on a grant. Profiles are not enforced on this
// platform, so an extension is a token that names its class and path and grants nothing more.
namespace platform::sandbox {

// The fault a test arms (simkernel's armFault) to make the next issue fail with the armed
// number.
inline constexpr const char* kSandboxExtensionIssueFault = "sandbox.extension.issue";

// A token the caller frees with free(), or null with errno set (no class or path, flags other
// than 0, or an armed failure).
char* sandbox_extension_issue_file(const char* extensionClass, const char* path, uint32_t flags);

} // namespace platform::sandbox

#pragma once

namespace crated {

class QRVDataProtectionManager;
class QRVFileManager;

// What crated's start-up passes and command handlers use beyond their request, built once in
// main and passed down; a missing member does not build. The daemon's file manager changes
// classes under the kernel's protection-class rules.
struct QRVEnvironment {
    const QRVFileManager& files;
    QRVDataProtectionManager& dataProtection;
};

} // namespace crated

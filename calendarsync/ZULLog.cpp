#include "calendarsync/ZULLog.h"

#include <atomic>

static std::atomic<bool> obfuscateSwitch{false};

void ZULLog::setObfuscate(bool obfuscate) {
    obfuscateSwitch.store(obfuscate, std::memory_order_relaxed);
}

bool ZULLog::obfuscate() {
    return obfuscateSwitch.load(std::memory_order_relaxed);
}

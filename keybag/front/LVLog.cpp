#include "keybag/front/LVLog.h"

#include "platform/foundation/ReadWrite.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr size_t kLineBuffer = 1024;

std::atomic<QLLogHandle*> gDiskLog{nullptr};
std::atomic<int> gEarlyBootLog{-1};

// The early path keeps lines as a 1024-byte buffer would: at most 1023 characters, and a
// newline only after a line that fitted.
void writeEarly(std::string text) {
    if (text.empty())
        return;
    if (text.size() >= kLineBuffer)
        text.resize(kLineBuffer - 1);
    else
        text += "\n";
    std::string line = "QLV_INIT: " + text;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    int fd = gEarlyBootLog.load();
    if (fd >= 0)
        platform::writeAll(fd, text);
}

} // namespace

void lockvaultd_logv(const char* name, const char* format,
                     std::span<const platform::log::FormatArg> args) {
    if (!format)
        return;
    if (QLLogHandle* handle = gDiskLog.load()) {
        QLLogWriteV(handle, kLVLogLevel, name ? name : "", format, args);
        return;
    }
    std::string_view fmt(format);
    if (fmt.size() >= kLineBuffer)
        return; // the format itself does not fit
    writeEarly(platform::log::formatV(fmt, args));
}

void lockvaultd_set_disk_log(QLLogHandle* handle) {
    gDiskLog.store(handle);
}

bool lockvaultd_disk_log_enabled() {
    return gDiskLog.load() != nullptr;
}

void lockvaultd_set_early_boot_log(int fd) {
    gEarlyBootLog.store(fd);
}

int lockvaultd_early_boot_log() {
    return gEarlyBootLog.load();
}

} // namespace lockvaultd

/*
 * Reads and writes boot variables through the device tree's options entry, and uses them to leave
 * a trace when the daemon gives up. setNVRam and deleteNVRam share one write path, while getNVRam
 * keeps an absent variable apart from a failed lookup. fatality joins the parts: it stores the
 * reason, turns auto-boot off, writes to the console and reboots.
 */
#include "keybag/front/LVBootVariables.h"

#include "keybag/front/LVLog.h"
#include "platform/dispatch/Clock.h"
#include "platform/simkernel/KernelClient.h"
#include "platform/simkernel/KernelFacilities.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr size_t kMaxVariableText = 1023;
constexpr size_t kBootArgsCapacity = 1024;
constexpr size_t kReasonCapacity = 80;
constexpr int kFatalExitStatus = 71;

// The options entry, or 0 after logging why.
DKObject optionsEntry(const char* function) {
    uint32_t master = 0;
    if (DKMasterPort(kDKMasterPortDefault, &master) != 0) {
        lockvaultd_log(function, "Could not get master port");
        return 0;
    }
    DKObject entry = DKRegistryEntryFromPath(master, kDeviceTreeOptionsPath);
    if (!entry)
        lockvaultd_log(function, "Could not get options entry from the device tree");
    return entry;
}

void writeConsole(const std::string& reason) {
    int fd = ::open(platform::simkernel::consolePath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string text = "FATAL KEYBAG ERROR: " + reason + "\nREBOOTING INTO RECOVERY MODE.\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

} // namespace

// Answers -1 only when the options entry can't be had, and then sets neither output. An absent
// variable answers 0 with *exists 0 and leaves *value alone; a value neither string nor data sets
// it empty. Both outputs may be null.
int getNVRam(const char* name, int* exists, std::string* value) {
    DKObject entry = optionsEntry("getNVRam");
    if (!entry)
        return -1;
    auto property = DKRegistryEntryCreateProperty(entry, name ? name : "");
    DKObjectRelease(entry);
    if (exists)
        *exists = property ? 1 : 0;
    if (!property || !value)
        return 0;
    if (property->isString()) {
        const std::string& text = property->asString();
        *value = text.substr(0, kMaxVariableText);
    } else if (property->isData()) {
        const platform::Data& bytes = property->asData();
        value->assign(bytes.begin(), bytes.end());
    } else {
        value->clear();
    }
    return 0;
}

int setNVRam(const char* name, const char* value) {
    DKObject entry = optionsEntry("setNVRam");
    if (!entry)
        return -1;
    if (!name || !value) {
        DKObjectRelease(entry);
        lockvaultd_log("setNVRam", "Could not create string for value");
        return -1;
    }
    DKReturn result = DKRegistryEntrySetProperty(entry, name, platform::Value(std::string(value)));
    DKObjectRelease(entry);
    if (result != 0) {
        lockvaultd_log("setNVRam", "Could not save value:%08x", result);
        return -1;
    }
    return 0;
}

int deleteNVRam(const char* name) {
    // Deletion is itself a write: the key is kNVRAMDeletePropertyKey and the value is the name of
    // the variable to drop.
    return setNVRam(kNVRAMDeletePropertyKey, name);
}

std::string lv_boot_arguments() {
    char buffer[kBootArgsCapacity] = {};
    // One byte is held back for the terminator, and the index is clamped again in case the call
    // reports a greater length.
    size_t length = sizeof(buffer) - 1;
    if (platform::simkernel::sysctlByName("kern.bootargs", buffer, &length, nullptr, 0) != 0)
        return {};
    buffer[std::min(length, sizeof(buffer) - 1)] = '\0';
    return buffer;
}

bool has_keybag_initlog_bootarg() {
    return lv_boot_arguments().find(kLVBootArgInitLog) != std::string::npos;
}

std::string fatality_reason(const std::string& reason, std::time_t when) {
    char timeText[64] = {};
    struct tm local {};
    if (!::localtime_r(&when, &local) || !::asctime_r(&local, timeText))
        timeText[0] = '\0';
    char built[kReasonCapacity] = {};
    std::snprintf(built, sizeof(built), "%s-%s", reason.c_str(), timeText);
    size_t length = std::strlen(built);
    // "kb_load" builds 7 + 1 + 25 = 33 characters, the last being the newline from asctime_r, and
    // keeps 32. A reason longer than 53 overruns the 79 that fit, so the last character of the cut
    // text goes instead; with no time text, the dash goes.
    if (length > 0)
        built[length - 1] = '\0'; // the newline, unless the text was cut
    return built;
}

void fatality(const std::string& reason) {
    std::time_t now = std::chrono::system_clock::to_time_t(platform::Clock::wallNow());
    std::string built = fatality_reason(reason, now);
    lockvaultd_log("fatality", "FATAL KEYBAG ERROR: %s", reason);
    // The variables are written before the reboot, and their results are ignored so a failed write
    // can't hold it up. std::exit is reached only if reboot returns.
    setNVRam(kLVBootVariableFatalReason, built.c_str());
    setNVRam(kLVBootVariableAutoBoot, "false");
    lockvaultd_log("fatality", "Rebooting...");
    writeConsole(reason);
    platform::simkernel::reboot(platform::simkernel::kRebootAutomatic, reason);
    std::exit(kFatalExitStatus);
}

} // namespace lockvaultd

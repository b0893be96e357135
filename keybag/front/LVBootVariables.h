#pragma once

#include <ctime>
#include <string>

// Boot variables in the firmware's variable store (the properties of the device-tree entry
// "DKDeviceTree:/options"), the early-boot log switch and the fatal restart.
namespace lockvaultd {

inline constexpr const char* kLVBootVariableFatalReason = "lockvaultd";
inline constexpr const char* kLVBootVariableAutoBoot = "auto-boot";
inline constexpr const char* kLVBootArgInitLog = "keybag_initlog";

// 0, or -1 when the variable store cannot be reached. `exists` is set to 1 or 0; `value`
// (when asked) gets a string's UTF-8 text (at most 1023 bytes) or a data value's bytes.
int getNVRam(const char* name, int* exists, std::string* value);
int setNVRam(const char* name, const char* value);
int deleteNVRam(const char* name);

// The kernel boot arguments ("kern.bootargs"); empty when they cannot be read.
std::string lv_boot_arguments();
// Whether the kernel boot arguments hold "keybag_initlog".
bool has_keybag_initlog_bootarg();

// "<reason>-<local time in the C library's 24-character form>", at most 78 characters.
std::string fatality_reason(const std::string& reason, std::time_t when);

// Stores the reason and the time in "lockvaultd", turns automatic boot off, tells the console
// and asks for a reboot; exits 71 should the reboot return.
[[noreturn]] void fatality(const std::string& reason);

} // namespace lockvaultd

#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace lockvaultd::testing {

// The signed variants of tests/keybag/clients/keybag_client, by the entitlements they carry.
enum class KeybagCaller {
    None,         // no entitlements
    Device,       // "com.velbin.keystore.device" = true
    DeviceString, // "com.velbin.keystore.device" = the string "true"
    DeviceNumber, // "com.velbin.keystore.device" = the number 1
    Backup,       // "com.velbin.keystore.devicebackup" = true
    Stash,        // "com.velbin.keystore.stash.access" = true
    All,          // the three at once
    SessionLoad,  // "com.velbin.qlv.usersession.load" = true
    Sessions,     // every "com.velbin.qlv.usersession.*" = true
};

struct KeybagReply {
    bool answered = false;  // a reply came (else `output` says why)
    int error = 0;          // the reply's POSIX code, 0 for none
    platform::Array values; // before the error; null values read as the string "(null)"
    std::string output;     // the client's whole output, for failure messages
};

// Runs the client on the device root: `operation` is a selector or a protocol number,
// `arguments` the client's typed flags ("--int", "7", "--secret", "1234", ...).
KeybagReply callKeybagService(const std::string& root, KeybagCaller caller,
                              const std::string& operation,
                              const std::vector<std::string>& arguments = {});

// Runs the client program of tests/keybag/clients named `program` with its whole argument
// list, on the device root; the reply as callKeybagService reads it.
KeybagReply runKeybagClient(const std::string& root, const std::string& program,
                            const std::vector<std::string>& arguments);

inline constexpr const char* kKeybagNullValue = "(null)";

} // namespace lockvaultd::testing

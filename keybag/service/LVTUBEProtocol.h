#pragma once

#include "keybag/service/LVOperations.h"
#include "platform/tube/Interface.h"

#include <cstddef>
#include <memory>
#include <span>

// The keybag service, declared once: the 56 operations in protocol order, each with its
// entitlement, the queue that serves it, its argument and reply types and its work. The
// exported interface and the service's dispatch come from this table, and clients build
// their interface from it.
namespace lockvaultd {

inline constexpr const char* kLVTUBEServiceName = "com.velbin.mobile.lockvaultd.tube";
inline constexpr const char* kLVTUBEProtocolName = "LVTUBEProtocol";

inline constexpr const char* kLVEntitlementDevice = "com.velbin.keystore.device";
inline constexpr const char* kLVEntitlementBackup = "com.velbin.keystore.devicebackup";
inline constexpr const char* kLVEntitlementStash = "com.velbin.keystore.stash.access";
inline constexpr const char* kLVEntitlementSessionLoad = "com.velbin.qlv.usersession.load";
inline constexpr const char* kLVEntitlementSessionDelete = "com.velbin.qlv.usersession.delete";
inline constexpr const char* kLVEntitlementSessionInfo = "com.velbin.qlv.usersession.info";
inline constexpr const char* kLVEntitlementSessionRetrieve = "com.velbin.qlv.usersession.retrieve";
inline constexpr const char* kLVEntitlementSessionSwitch = "com.velbin.qlv.usersession.switch";
inline constexpr const char* kLVEntitlementSessionSecureBackup =
    "com.velbin.qlv.usersession.securebackup";
inline constexpr const char* kLVEntitlementSessionSigninPane =
    "com.velbin.qlv.usersession.signinpane";
inline constexpr const char* kLVEntitlementSessionSyncTest = "com.velbin.qlv.usersession.synctest";
inline constexpr const char* kLVEntitlementSessionDeviceConfig =
    "com.velbin.qlv.usersession.deviceconfig";

// Where an operation's work runs.
enum class LVTUBEQueue {
    Connection,    // directly on the connection's own queue
    PasscodeSync,  // synchronously on the passcode queue
    PasscodeAsync, // queued on the passcode queue
    Database,      // synchronously on the database queue
    UserSession,   // synchronously on the user-session queue
    SecureElement, // synchronously on the secure-element queue
};

// Argument and reply types, one letter each: 'f' a secret's file handle (or null), 'i' a
// 32- or 64-bit integer, 'b' boolean, 'd' data, 'D' dictionary, 's' string, 'a' array (those
// four may be null), 'e' the error.
struct LVTUBEOperation {
    int number;
    const char* selector;
    const char* entitlement; // null: none checked
    LVTUBEQueue queue;
    const char* arguments;
    const char* reply;
    ops::Work* work;
};

std::span<const LVTUBEOperation> lv_tube_operations();
// The operation of a selector, or null.
const LVTUBEOperation* lv_tube_operation(const char* selector);
// By protocol number (1-56), or null.
const LVTUBEOperation* lv_tube_operation(int number);

std::shared_ptr<const platform::tube::Interface> lv_tube_interface();

// The user-session operations 22, 24 and 25 answer 1 for a page that cannot be reserved and 5
// for a secret that cannot be read, and 22 to 27 log their start and end.
bool lv_tube_uses_session_codes(int number);
bool lv_tube_logs_start_and_end(int number);

} // namespace lockvaultd

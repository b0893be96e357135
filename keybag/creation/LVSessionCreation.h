#pragma once

#include "keybag/sessions/LVUserSessionTable.h"
#include "keybag/syncbubble/LVSyncBubble.h"

#include <cstdint>
#include <string>

// Making and unmaking user sessions. Everything runs on the user-session queue, except the
// early-boot pass's calls.
namespace lockvaultd {

// Codes of this work besides the key store's mapped ones.
inline constexpr int kLVSessionDisabledOrNoSlot = -4;
inline constexpr int kLVNoUserBag = -8;
inline constexpr int kLVBlockedAfterWrongPasscode = -14;
inline constexpr int kLVWipePendingAfterWrongPasscode = -15;
inline constexpr int kLVUserBagWithoutKeys = -1000;

// Finds (and unlocks) or makes the session a request names; null with `code` set on failure.
LVSessionRecord loadUserSession(const LVSyncBubbleEnvironment& bubbles,
                                const platform::Dictionary& request, const void* passcode,
                                int32_t passcodeLength, int* code);
// The login-window session (uid 502) and the device's user limits; null when the device
// cannot hold users or has a passcode.
LVSessionRecord configureSigninpaneSession(int32_t requestedUsers);

// Copies the mobile user's language preferences into the login window's home, replacing
// whatever file is there (never through a link). Part of configureSigninpaneSession.
bool copyLanguagePreferences(const std::string& homePath);

// Device sizing (megabytes). A requested count <= 0 other than -1 counts as -1.
int32_t configureNumUsers(int32_t requested, int64_t* eachUserSize, int64_t* totalSize,
                          int64_t* systemOffset);
// Data capacity in bytes from the device information's "DiskUsage"; 0 without an answer.
int64_t getDiskSize();

int loadKeybagForUserSession(const LVSessionRecord& record, int32_t uid, const void* passcode,
                             int32_t passcodeLength, int updateGrace, int32_t graceSeconds);
int createKeybagForUserSession(const LVSessionRecord& record, int32_t uid, const void* passcode,
                               int32_t passcodeLength, int32_t graceSeconds);

// Refuses the login window and the foreground session.
bool removeUserSessionInternal(const LVSyncBubbleEnvironment& bubbles, const LVSessionRecord& record);
bool removeUserSession(const LVSyncBubbleEnvironment& bubbles, const platform::Dictionary& request);

bool setupInternalEduModeTest(bool setUp);

} // namespace lockvaultd

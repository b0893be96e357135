#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/foundation/Value.h"

// Preference domains: one property-list file per domain and user under the device root.
//
//   user 0          /private/var/root/Library/Preferences/<domain>.plist
//   any other uid   <home from /private/etc/passwd>/Library/Preferences/<domain>.plist
//                   (/private/var/mobile when the uid is not listed)
//
// The current user is not the process's uid: the daemons run as the host's root here, yet
// mean the watch's "mobile" user. It is $VELBIN_USER (a uid) when set, else 501.
//
// A set is pending in this process until the domain is synchronized; reads see it at once.
// Reads notice when another process rewrote the file and re-read it. All calls are
// thread-safe. An invalid domain name (empty, or one holding "/") reads as empty and is
// never written.
namespace platform::prefs {

inline constexpr uid_t kRootUser = 0;
inline constexpr uid_t kMobileUser = 501;

uid_t currentUser();

// Host paths of a domain's file; empty for an invalid domain name.
std::string preferencesFilePath(const std::string& domain, uid_t uid = currentUser());
std::string containerPreferencesFilePath(const std::string& domain,
                                         const std::string& containerHostPath);

// Null when the key has no value.
Value copyAppValue(const std::string& key, const std::string& domain, uid_t uid = currentUser());
// Booleans, numbers and decimal strings (nonzero is true), and "true"/"yes"/"false"/"no" in
// any case;
// anything else answers false with *keyExistsAndHasValidFormat false.
bool getAppBooleanValue(const std::string& key, const std::string& domain,
                        bool* keyExistsAndHasValidFormat = nullptr, uid_t uid = currentUser());
// Numbers (doubles truncate, booleans are 0/1) and decimal strings; anything else answers 0.
int64_t getAppIntegerValue(const std::string& key, const std::string& domain,
                           bool* keyExistsAndHasValidFormat = nullptr, uid_t uid = currentUser());
// A null value removes the key.
void setAppValue(const std::string& key, const Value& value, const std::string& domain,
                 uid_t uid = currentUser());
bool appSynchronize(const std::string& domain, uid_t uid = currentUser());

Dictionary copyDomain(const std::string& domain, uid_t uid = currentUser());
// Deletes the domain's file at once, with this process's pending changes to it.
bool removePersistentDomain(const std::string& domain, uid_t uid = currentUser());

// The same in an app or group container: <container>/Library/Preferences/<domain>.plist.
Value copyAppValueWithContainer(const std::string& key, const std::string& domain,
                                const std::string& containerHostPath);
void setAppValueWithContainer(const std::string& key, const Value& value,
                              const std::string& domain, const std::string& containerHostPath);
bool appSynchronizeWithContainer(const std::string& domain, const std::string& containerHostPath);

} // namespace platform::prefs

#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

// Keybag files and their secure save. On a device with effaceable storage a file is a
// wrapper {"_QLVWIPEID", "_QLVIV", "_QLVPAYLOAD"} whose payload is the bag dictionary,
// encrypted under a wipe key kept in an effaceable locker; wiping the locker makes the file
// unreadable. A save goes through "<file>.writing" and "<file>.new", so that a crash at any
// point leaves either the old bag or the new one readable. Paths are device paths.
namespace lockvaultd {

inline constexpr const char* kLVKeyBagVersionKey = "KeyBagVersion";
inline constexpr const char* kLVWrapperWipeIdKey = "_QLVWIPEID";
inline constexpr const char* kLVWrapperIVKey = "_QLVIV";
inline constexpr const char* kLVWrapperPayloadKey = "_QLVPAYLOAD";

// Mode 1 keeps the locker's wipe key and IV ("NO EFFACEABLE ROLL"); any other mode makes new
// ones ("EFFACEABLE ROLL").
inline constexpr int kLVSaveKeepWipeKey = 1;
inline constexpr int kLVSaveRollWipeKey = 0;

// Load and save codes.
inline constexpr int kLVErrorGeneral = -1;
inline constexpr int kLVErrorAllocation = -5;
inline constexpr int kLVErrorCleanup = -6;
inline constexpr int kLVErrorCipher = -7;
inline constexpr int kLVErrorNoPayload = -8;

// Saves the dictionary (with "KeyBagVersion" "1") as "<directory>/<name>.kb". 0 or a
// negative code. A new wipe key that cannot be stored in the locker fails the save: the new
// file is rolled back and the old one stays in force.
int LVSaveKeyBag(const platform::Dictionary& dictionary, const std::string& directory,
                 uint32_t lockerId, const std::string& name, int mode);

// Loads "<directory>/<name>.kb" after finishing or undoing an interrupted save.
int LVLoadLoadKeyBagFile(const std::string& directory, const std::string& name,
                         platform::Dictionary* dictionary);

// Finishes or undoes an interrupted save of `file` (the ".kb" path): drops its ".writing"
// file; installs its ".new" file when the locker holds that file's IV, else deletes it.
int cleanupSecureSave(const std::string& file);

// Loads a wrapper and the wipe information of its locker. 0 with the payload, IV and key
// (each when asked) when the file's IV is the locker's; 0 with an empty payload when not;
// -1 when the wrapper or the wipe information cannot be read.
int validateSecureFile(const std::string& path, platform::Data* payload, platform::Data* iv,
                       platform::Data* key);

} // namespace lockvaultd

#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>

// The over-the-air backup bag: registered with the key store as the system bag's backup bag,
// and the blob the key store answers kept as "BackupKeyBagKeys" in the system keybag file.
namespace lockvaultd {

// Loads the bag, registers it with the secret and unloads it again; on success hands out the
// key store's blob when `blob` is given and, with `deleteDatabases`, empties the backup-keys
// cache. 0 or -1.
int register_backup_bag(const platform::Data& bag, const void* secret, size_t secretLength,
                        platform::Data* blob, bool deleteDatabases);
// Unregisters the backup bag and empties the backup-keys cache. 0 or -1.
int unregister_backup_bag();

// Operation 5 on the passcode queue: registers `bag` (storing the key store's blob) or, with
// none, unregisters and forgets the stored one. 0 or -1.
int lockvaultd_registerbackup(const platform::Data* bag, const void* secret, size_t secretLength);

} // namespace lockvaultd

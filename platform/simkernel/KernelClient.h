#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The driver access calls, as a process of the watch makes them: look up a registry entry or
// a service, open a user client on it, call its external methods, set its notification port.
// Every call goes to the simulated kernel (`simkernel`) over a private local service; the
// kernel's state lives under <root>/.sim/.
//
// Scalars are 64-bit words. Some methods take a pointer and a length as two scalars (the key
// store's passcode and DER buffers, see kPointerScalarPairs in SimKernelProtocol.h); a driver in
// another process cannot read the caller's memory, so this layer copies each such buffer
// into the request and keeps the scalar order as it is. The caller's buffer must stay valid
// for the call, as with the real driver.

using DKReturn = uint32_t;  // a driver return code; 0 is success
using DKObject = uint32_t;  // a registry entry or a service; 0 is none
using DKConnect = uint32_t; // an open user client; 0 is none
using DKIterator = uint32_t; // a walk over registry entries; 0 is none

// Driver return codes.
inline constexpr DKReturn kDKReturnSuccess = 0;
inline constexpr DKReturn kDKReturnError = 0xE00002BC; // general / no connection
inline constexpr DKReturn kDKReturnNoMemory = 0xE00002BD;
inline constexpr DKReturn kDKReturnNoResources = 0xE00002BE;
inline constexpr DKReturn kDKReturnNotPrivileged = 0xE00002C1;
inline constexpr DKReturn kDKReturnBadArgument = 0xE00002C2;
inline constexpr DKReturn kDKReturnUnsupported = 0xE00002C7;
inline constexpr DKReturn kDKReturnInternalError = 0xE00002C9;
inline constexpr DKReturn kDKReturnNotOpen = 0xE00002CD;
inline constexpr DKReturn kDKReturnNotReadable = 0xE00002CE; // the bag is locked
inline constexpr DKReturn kDKReturnNotReady = 0xE00002D8;
inline constexpr DKReturn kDKReturnNotPermitted = 0xE00002E2; // wrong passcode
inline constexpr DKReturn kDKReturnOverrun = 0xE00002E8;      // output larger than offered
inline constexpr DKReturn kDKReturnNotFound = 0xE00002F0;
// Key-store codes the daemon maps (convert_keystore_error).
inline constexpr DKReturn kDKReturnKeyStoreBusy = 0xE007C008;
inline constexpr DKReturn kDKReturnKeyStoreNotReady = 0xE007C00E;
inline constexpr DKReturn kDKReturnKeyStoreNoop = 0xE007C014;
inline constexpr DKReturn kDKReturnKeyStoreRecovery = 0xE007C015;

inline constexpr uint32_t kDKMasterPortDefault = 0;

// Registry paths and service classes of the simulated kernel.
inline constexpr const char* kKeyStoreRegistryPath = "DKService:/DKResources/VelbinKeyStore";
inline constexpr const char* kKeyStoreClassName = "VelbinKeyStore";
inline constexpr const char* kEffaceableStorageClassName = "VelbinEffaceableStorage";
inline constexpr const char* kDeviceTreeOptionsPath = "DKDeviceTree:/options";
inline constexpr const char* kDeviceTreeDefaultsPath = "DKDeviceTree:/defaults";
// The disk-image controller, an attached image's drive, and the drive's media object, whose
// "BSD Name" is the device the image's file system is mounted from ("/dev/<name>").
inline constexpr const char* kDiskImageControllerRegistryPath =
    "DKService:/DKResources/DKHDIXController";
inline constexpr const char* kDiskImageControllerClassName = "DKHDIXController";
inline constexpr const char* kDiskImageDriveClassName = "DKHDIXHDDrive";
inline constexpr const char* kMediaClassName = "DKMedia";
inline constexpr const char* kMediaBSDNameKey = "BSD Name";
inline constexpr const char* kDKServicePlane = "DKService";
// Setting this property of the options entry to a name deletes that firmware variable.
inline constexpr const char* kNVRAMDeletePropertyKey = "DKNVRAM-DELETE-PROPERTY";

// Bag handles and selectors of the key store. Method 5 (set system) makes the bag the system
// bag for the user -1 or 0, else the session bag of that uid (handle -uid).
inline constexpr int32_t kKeyStoreSystemBagHandle = 0;
inline constexpr int32_t kKeyStoreForegroundBagHandle = -3;
inline constexpr uint32_t kKeyStoreSyncBagType = 0x8000002;

// Bits of the key store's lock state word (method 7).
inline constexpr uint32_t kKeyStoreLockStateLocked = 0x1;
inline constexpr uint32_t kKeyStoreLockStateNoPasscode = 0x2;
inline constexpr uint32_t kKeyStoreLockStateUnlockedSinceBoot = 0x4;
inline constexpr uint32_t kKeyStoreLockStateSEBound = 0x2000;

// Capacities the callers offer.
inline constexpr size_t kKeyStoreMaxSerializedBag = 32768;
inline constexpr size_t kKeyStoreMaxCookie = 34;
inline constexpr size_t kEffaceableLockerSize = 52;
inline constexpr uint32_t kEffaceableMethodLoad = 5;
inline constexpr uint32_t kEffaceableMethodStore = 6;

// Key-store external methods (selectors).
enum KeyStoreMethod : uint32_t {
    kKeyStoreMethodOpen = 0,
    kKeyStoreMethodCreateBag = 2,
    kKeyStoreMethodSaveBag = 3,
    kKeyStoreMethodUnloadBag = 4,
    kKeyStoreMethodSetSystem = 5,
    kKeyStoreMethodLoadBag = 6,
    kKeyStoreMethodGetLockState = 7,
    kKeyStoreMethodUnlock = 9,
    kKeyStoreMethodWrapKey = 10,
    kKeyStoreMethodUnwrapKey = 11,
    kKeyStoreMethodGetBagHandle = 14,
    kKeyStoreMethodChangeSecret = 15,
    kKeyStoreMethodGetDeviceState = 17,
    kKeyStoreMethodChangeSecretWithEscrow = 18,
    kKeyStoreMethodDrainBackupKeys = 20,
    kKeyStoreMethodRegisterBackupBag = 21,
    kKeyStoreMethodUnregisterBackupBag = 22,
    kKeyStoreMethodSetConfiguration = 30,
    kKeyStoreMethodStashCreate = 33,
    kKeyStoreMethodStashVerify = 34,
    kKeyStoreMethodGetExtendedDeviceState = 35,
    kKeyStoreMethodStashCommit = 36,
    kKeyStoreMethodStashDestroy = 37,
    kKeyStoreMethodVerifyPassword = 42,
    kKeyStoreMethodUnloadSessionBags = 55,
    kKeyStoreMethodSetBagForVolume = 65,
    kKeyStoreMethodInvalidateSyncBags = 66,
    kKeyStoreMethodLoadSyncBag = 67,
    kKeyStoreMethodGetCookie = 68,
    kKeyStoreMethodSESetSecret = 69,
    kKeyStoreMethodSEUnbind = 70,
    kKeyStoreMethodSERequestRecovery = 71,
    kKeyStoreMethodSEGetResetToken = 72,
    kKeyStoreMethodSESetHealthy = 73,
};

// Method 15's slot when the call carries no secure-element data.
inline constexpr uint32_t kKeyStoreNoSecureElementSlot = 255;
// The key class that wraps the next-session record (available whatever the lock state).
inline constexpr uint32_t kKeyStoreAlwaysAvailableClass = 13;

// Registry. An entry of a path that does not exist is 0. The master port argument is
// accepted and ignored (there is one kernel).
DKReturn DKMasterPort(uint32_t bootstrapPort, uint32_t* masterPort);
DKObject DKRegistryEntryFromPath(uint32_t masterPort, const char* path);
// The first published service of the class, or 0 (also when the kernel cannot be reached).
DKObject DKServiceGetMatchingService(uint32_t masterPort, const char* className);
// Stands in for the first-match notification and the private run-loop mode: waits on
// platform::Clock, at most `timeout`, for the class to be published. 0 when it was not.
DKObject DKServiceWaitForMatchingService(const char* className, platform::Clock::Duration timeout);
// Releases an entry, a service or an iterator.
void DKObjectRelease(DKObject object);
// Whether the entry is of the class.
bool DKObjectConformsTo(DKObject object, const char* className);

// Walks over an entry's children, or with kDKRegistryIterateRecursively over all its
// descendants, depth first; the entry itself is not among them. The plane must be
// kDKServicePlane. The entries are those of the moment the iterator was made.
inline constexpr uint32_t kDKRegistryIterateRecursively = 0x1;
DKReturn DKRegistryEntryGetChildIterator(DKObject entry, const char* plane, DKIterator* iterator);
DKReturn DKRegistryEntryCreateIterator(DKObject entry, const char* plane, uint32_t options,
                                       DKIterator* iterator);
// The next entry (the caller releases it), or 0 at the end.
DKObject DKIteratorNext(DKIterator iterator);

// A property of a registry entry: a string or data value; none when absent.
std::optional<platform::Value> DKRegistryEntryCreateProperty(DKObject entry,
                                                             const std::string& name);
// Sets a string or data property (the options entry keeps firmware variables).
DKReturn DKRegistryEntrySetProperty(DKObject entry, const std::string& name,
                                    const platform::Value& value);

// User clients. Open a service (from DKRegistryEntryFromPath or DKServiceGetMatchingService);
// kDKReturnError when the kernel cannot be reached.
DKReturn DKServiceOpen(DKObject service, uint32_t type, DKConnect* connect);
DKReturn DKServiceClose(DKConnect connect);

// An external method. `scalarOutCount` and `structOutSize` are capacities on entry and the
// returned counts on exit; outputs are written only on success. Any pointer may be null
// when its count is 0.
DKReturn DKConnectCallMethod(DKConnect connect, uint32_t selector, const uint64_t* scalarIn,
                             uint32_t scalarInCount, const void* structIn, size_t structInSize,
                             uint64_t* scalarOut, uint32_t* scalarOutCount, void* structOut,
                             size_t* structOutSize);

namespace platform::simkernel {
class NotificationPort;
}

// Registers `port` for the key store's messages of `reference` (42 backup keys, 43 re-save;
// a message of an id nobody registered for, such as 44, goes to the port of the lowest
// reference). Type must be 0. The registration lasts until the next boot.
DKReturn DKConnectSetNotificationPort(DKConnect connect, uint32_t type,
                                      const platform::simkernel::NotificationPort& port,
                                      uint32_t reference);

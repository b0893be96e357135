#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/simkernel/KernelClient.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

// Test hooks and the restore step of the simulated kernel, for tests, the harness and
// `simkernelctl`. Nothing of the system itself calls these.
namespace platform::simkernel {

// The private service name `simkernel` serves.
inline constexpr const char* kSimKernelServiceName = "com.velbin.simkernel";

// Whether simkernel answers now.
bool isRunning();
// Waits (platform::Clock) until simkernel answers.
bool waitUntilRunning(Clock::Duration timeout);

// Sends a message to the port registered for `id` (43 re-save: word0 = 0 the system bag,
// word1 = 0 no effaceable roll; 42 backup keys; 44 recovery complete, word1 = status).
// Fails when no port is registered or it cannot be reached.
Status injectPortMessage(int32_t id, uint32_t word0, uint32_t word1);

// The next call of `selector` on a service of `className` answers `code` and does nothing.
Status failNextCall(uint32_t selector, DKReturn code,
                    const std::string& className = kKeyStoreClassName);

// Makes the next `count` calls of the platform call named `fault` (each call declares its
// name beside itself) fail with errnum, in process `pid` only unless it is 0; count 0
// disarms it. Any process of the root can be made to fail this way, a daemon under test too.
Status armFault(const std::string& fault, int errnum, int count = 1, pid_t pid = 0);

// Locks or unlocks the device (the system bag) without a passcode. Posts lock_status, and
// first_unlock at the first unlock since boot. `sinceBoot` with a lock also forgets the unlock
// since boot, as if the device had just booted with a passcode.
Status setDeviceLocked(bool locked, bool sinceBoot = false);

// Queues backup-key records (method 20 drains them); with `notify`, sends message 42.
Status enqueueBackupKeyRecords(const Data& records, bool notify);

// Ends the secure-element recovery of every bag marked for it (status 0 also unbinds them)
// and sends message 44 with word1 = status.
Status completeSecureElementRecovery(uint32_t status);

// Publishes or withdraws a service class (the key store not yet there at boot). Volatile.
Status setServicePublished(const std::string& className, bool published);

// The state as a dictionary: "bags", "system", "lockState", "multiuser", "ports",
// "mounts", "volumes", "reboots", "sysctl", "lockers", "nvram", "bootSession", ...
Result<Dictionary> dumpState();

// Device-tree defaults ("no-effaceable-storage", "content-protect"): set (true) or remove a
// property; removeDefaultsNode makes the whole node missing.
Status setDeviceTreeDefault(const std::string& name, bool present);
Status removeDefaultsNode();
// The kernel boot arguments (<root>/.sim/bootargs).
Status setBootArguments(const std::string& arguments);
// Wipes the effaceable storage (every locker).
Status effaceStorage();

// Attaches a disk image whose file system the mount table then shows on `mountOn` (a device
// path); the driver registry gains its drive and media under the disk-image controller.
// The BSD name of its device ("disk2"). Volatile: a boot detaches every image.
Result<std::string> attachDiskImage(const std::string& mountOn);

// Restore: makes a new device bag in the key store (no passcode), serializes it and unloads
// it. The caller writes it as "systembag.kb" (the keybag file format is the keybag daemon's).
Result<Data> makeSystemKeybagForRestore();

} // namespace platform::simkernel

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The request form between the client calls and `simkernel`: one dictionary per call with
// "op" naming it, one reply dictionary. Private to this folder.
namespace platform::simkernel::protocol {

// Request and reply keys.
inline constexpr const char* kOp = "op";
inline constexpr const char* kReturn = "ret";  // driver return code
inline constexpr const char* kErrno = "errno"; // for the POSIX-style calls
inline constexpr const char* kPath = "path";
inline constexpr const char* kClass = "class";
inline constexpr const char* kSelector = "selector";
inline constexpr const char* kScalars = "scalars";
inline constexpr const char* kStruct = "struct";
inline constexpr const char* kBuffers = "buffers"; // address scalar index (decimal) -> bytes
inline constexpr const char* kScalarOutCapacity = "scalarOutCapacity";
inline constexpr const char* kStructOutCapacity = "structOutCapacity";
inline constexpr const char* kPort = "port";
inline constexpr const char* kReference = "reference";
inline constexpr const char* kName = "name";
inline constexpr const char* kValue = "value";
inline constexpr const char* kFlags = "flags";
inline constexpr const char* kFsid = "fsid";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kMounts = "mounts";
inline constexpr const char* kHowTo = "howto";
inline constexpr const char* kReason = "reason";
inline constexpr const char* kId = "id";
inline constexpr const char* kWord0 = "word0";
inline constexpr const char* kWord1 = "word1";
inline constexpr const char* kCode = "code";
inline constexpr const char* kLocked = "locked";
inline constexpr const char* kSinceBoot = "sinceBoot";
inline constexpr const char* kNotify = "notify";
inline constexpr const char* kPublished = "published";
inline constexpr const char* kPresent = "present";
inline constexpr const char* kState = "state";
inline constexpr const char* kMessage = "msg"; // the bytes of a port message
inline constexpr const char* kSize = "size";
inline constexpr const char* kContainer = "container";
inline constexpr const char* kVolumes = "volumes";
inline constexpr const char* kRepair = "repair";
inline constexpr const char* kCurrent = "current";
inline constexpr const char* kCount = "count";
inline constexpr const char* kPid = "pid";
inline constexpr const char* kItems = "items";
inline constexpr const char* kUid = "uid";
inline constexpr const char* kType = "type";
inline constexpr const char* kIdentifier = "identifier";
inline constexpr const char* kRecursive = "recursive";
inline constexpr const char* kEntries = "entries";
inline constexpr const char* kMountOn = "mountOn";

// Operations.
inline constexpr const char* kOpPing = "ping";
inline constexpr const char* kOpLookupPath = "registry.path";
inline constexpr const char* kOpLookupClass = "registry.class";
inline constexpr const char* kOpGetProperty = "registry.get";
inline constexpr const char* kOpSetProperty = "registry.set";
inline constexpr const char* kOpChildren = "registry.children";
inline constexpr const char* kOpOpen = "open";
inline constexpr const char* kOpCall = "call";
inline constexpr const char* kOpSetPort = "port.set";
inline constexpr const char* kOpSysctl = "sysctl";
inline constexpr const char* kOpGetMultiuser = "multiuser.get";
inline constexpr const char* kOpSetMultiuser = "multiuser.set";
inline constexpr const char* kOpReboot = "reboot";
inline constexpr const char* kOpStatFs = "fs.stat";
inline constexpr const char* kOpMounts = "fs.mounts";
inline constexpr const char* kOpUnmount = "fs.unmount";
inline constexpr const char* kOpVolumeAttributes = "fs.attributes";
inline constexpr const char* kOpPayloadGet = "fs.payload.get";
inline constexpr const char* kOpPayloadSet = "fs.payload.set";
inline constexpr const char* kOpVolumeCreate = "fs.volume.create";
inline constexpr const char* kOpVolumeDelete = "fs.volume.delete";
inline constexpr const char* kOpVolumeList = "fs.volume.list";
inline constexpr const char* kOpVolumeCheck = "fs.volume.check";
inline constexpr const char* kOpVolumeMount = "fs.volume.mount";
inline constexpr const char* kOpLockState = "lockstate";
inline constexpr const char* kOpProtectionClass = "fs.protclass";
inline constexpr const char* kOpSandboxSet = "sandbox.set";
inline constexpr const char* kOpSandboxGet = "sandbox.get";
inline constexpr const char* kOpSandboxSend = "sandbox.send";
inline constexpr const char* kOpSandboxHome = "sandbox.home";
inline constexpr const char* kOpInject = "hook.inject";
inline constexpr const char* kOpFailNext = "hook.failnext";
inline constexpr const char* kOpSetLocked = "hook.setlocked";
inline constexpr const char* kOpEnqueueBackupKeys = "hook.backupkeys";
inline constexpr const char* kOpPublish = "hook.publish";
inline constexpr const char* kOpDump = "hook.dump";
inline constexpr const char* kOpSetDefault = "hook.default";
inline constexpr const char* kOpRemoveDefaults = "hook.nodefaults";
inline constexpr const char* kOpSetBootArgs = "hook.bootargs";
inline constexpr const char* kOpEfface = "hook.efface";
inline constexpr const char* kOpRecoveryComplete = "hook.recovery";
inline constexpr const char* kOpArmFault = "hook.fault";
inline constexpr const char* kOpTakeFault = "fault.take";

// Present under <root>/.sim/ while a fault is armed, so that a platform call asks the kernel
// for its fault only then.
inline constexpr const char* kFaultsArmedMarker = "volatile/faults-armed";
inline constexpr size_t kMaxFaultName = 256;
inline constexpr const char* kOpAttachImage = "hook.attachimage";

// The scalar pairs (address, length) that a method reads as a pointer into the caller's
// memory. The client copies each such buffer into the request under the address index.
struct PointerScalarPair {
    std::string_view className;
    uint32_t selector;
    uint32_t addressIndex;
    uint32_t lengthIndex;
};
inline constexpr PointerScalarPair kPointerScalarPairs[] = {
    {"VelbinKeyStore", 2, 2, 3},   // create bag: passcode
    {"VelbinKeyStore", 5, 2, 3},   // set system: passcode
    {"VelbinKeyStore", 9, 1, 2},   // unlock: passcode
    {"VelbinKeyStore", 15, 3, 4},  // change secret: old
    {"VelbinKeyStore", 15, 5, 6},  //   new
    {"VelbinKeyStore", 15, 7, 8},  //   secure-element value 1
    {"VelbinKeyStore", 15, 9, 10}, //   secure-element value 2
    {"VelbinKeyStore", 21, 3, 4},  // register backup bag: secret
    {"VelbinKeyStore", 30, 1, 2},  // set configuration: DER
    {"VelbinKeyStore", 33, 1, 2},  // stash create: passcode
    {"VelbinKeyStore", 70, 1, 2},  // secure-element unbind: passcode
};
// A pointer buffer larger than this is refused before it is read.
inline constexpr size_t kMaxPointerBuffer = 64 * 1024;
inline constexpr uint32_t kMaxScalars = 16;
inline constexpr size_t kMaxStructIn = 64 * 1024;
inline constexpr size_t kMaxStructOut = 64 * 1024;

} // namespace platform::simkernel::protocol

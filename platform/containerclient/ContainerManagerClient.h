#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"

// The container manager client library: calls that reach `crated` over its local service.
// Error codes are the container manager's; 1 is success.
namespace platform::dispatch {
class Queue;
}

namespace platform::containerclient {

inline constexpr const char* kContainerManagerServiceName = "com.velbin.crated";
inline constexpr const char* kQRVErrorDomain = "QRVErrorDomain";
inline constexpr uint64_t kContainerErrorSuccess = 1;
inline constexpr uint64_t kContainerErrorInvalidArguments = 11;
inline constexpr uint64_t kContainerErrorNotFound = 21;
inline constexpr uint64_t kContainerErrorNotEntitled = 55;
// Ours, not the container manager's: it could not be reached or gave no usable reply.
inline constexpr uint64_t kContainerErrorNoReply = 1000;
// The installer's user, who owns every bundle container.
inline constexpr uint64_t kContainerBundleOwnerUserId = 33;

// The user a request of this class acts as: 33 for bundle classes, else the one named by
// setDataContainerUserId, else the calling thread's.
uint64_t userIdForContainerClass(uint64_t containerClass);
// For a process that runs as one user and keeps the data containers of another (the registry
// runs as the superuser for the mobile user); set once, before the first request.
void setDataContainerUserId(uint64_t userId);

// One command on a connection of its own: the reply body, or none with *error set (the
// reply's code, or kContainerErrorNoReply).
std::optional<Dictionary> sendCommand(Dictionary message, uint64_t* error);

// The serial queue the library's asynchronous calls and their completions run on.
const std::shared_ptr<dispatch::Queue>& containerClientQueue();

// Asks crated to give the data container of the class and identifier the protection class;
// returns at once. The completion, on the library's queue, gets 1 on success or the code.
void container_set_data_protection_for_current_user(uint64_t containerClass, const char* identifier,
                                                    int32_t dataProtectionClass, bool userBundle,
                                                    bool retryIfLocked,
                                                    std::function<void(uint64_t code)> completion);

// The path of the system group container `identifier`, made when it does not exist yet, for a
// caller whose "com.velbin.security.system-groups" entitlement lists it (else error 55). A
// string the caller frees with free(), or null with the code in *error. The first argument
// is reserved and passed as 0.
char* container_system_group_path_for_identifier(void* reserved, const char* identifier,
                                                 uint64_t* error);

// The group identifiers recorded for `identifier`'s signing record, as an array; none with
// the code in *error.
std::optional<Value> container_group_container_identifiers_for_current_user(
    const char* identifier, uint64_t* error);

// Stores `info` as the code-signing record of `identifier`; 1 on success, else the code.
uint64_t container_set_code_signing_info_for_identifier(const char* identifier,
                                                        const Dictionary& info,
                                                        const Dictionary& options);

// The record stored for `identifier`, or none with the code in *error (21: nothing stored).
std::optional<Value> container_copy_code_signing_info_for_identifier(const char* identifier,
                                                                     uint64_t* error);

} // namespace platform::containerclient

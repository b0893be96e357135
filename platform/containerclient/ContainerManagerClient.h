#pragma once

#include <cstdint>

// The container manager client library: calls that reach `crated` over its local service.
// Error codes are the container manager's; 1 is success.
namespace platform::containerclient {

inline constexpr const char* kContainerManagerServiceName = "com.velbin.crated";
inline constexpr uint64_t kContainerErrorSuccess = 1;
inline constexpr uint64_t kContainerErrorInvalidArguments = 11;
inline constexpr uint64_t kContainerErrorNotEntitled = 55;
// Ours, not the container manager's: it could not be reached or gave no usable reply.
inline constexpr uint64_t kContainerErrorNoReply = 1000;

// The path of the system group container `identifier`, made when it does not exist yet, for a
// caller whose "com.velbin.security.system-groups" entitlement lists it (else error 55). A
// string the caller frees with free(), or null with the code in *error. The first argument
// is reserved and passed as 0.
char* container_system_group_path_for_identifier(void* reserved, const char* identifier,
                                                 uint64_t* error);

} // namespace platform::containerclient

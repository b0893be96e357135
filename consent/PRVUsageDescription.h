#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Whether a client explains its use of a service, and whether it must: a missing usage
// description is fatal from the service's minimum SDK on.
namespace grantd {

class Client;
struct PRVServiceAttributes;

// Below a row's own minimum, clients from this SDK on must carry the purpose key.
inline constexpr uint32_t kPRVDefaultMinimumSdkVersion = 0xA0000;

// 1 with the SDK version of the client's executable (0 when it declares none), 0 when the
// executable cannot be read.
int client_sdk_version(const Client& client, uint32_t* version);

// 1 when the decision may go on (with or without a usage string; `required` says whether a
// missing one is fatal), 0 when the client's bundle or executable cannot be read.
int usage_description_for_client(const PRVServiceAttributes& service, const Client& client,
                                 std::optional<std::string>* usage, bool* required);

} // namespace grantd

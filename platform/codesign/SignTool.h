#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace platform::codesign {

// velbin-sign: makes key pairs, signs executables, and shows or verifies their signatures.
//   keygen [--if-missing] <private-out> <public-out>   (never replaces an existing key)
//   sign [--key <private>] --identifier <id> [--entitlements <plist>]
//        [--entitlement name=value ...] <executable>
//   verify [--pubkey <public>] <executable>
//   show <executable>
// Exit status 0 on success, 1 when the operation fails, 2 on a usage error.
int runSignTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "name=value" from the command line: "true"/"false" are booleans, anything else a string.
// Arrays and other types come from an entitlements file.
Result<std::pair<std::string, Value>> parseEntitlementArgument(const std::string& arg);

} // namespace platform::codesign

#pragma once

#include "platform/codesign/CodeSigningIdentity.h"
#include "platform/codesign/PrivateKey.h"
#include "platform/foundation/Result.h"

#include <string>

namespace platform::codesign {

// Signs the executable at path in place with identity's identifier and entitlements,
// replacing any signature it had. The file is replaced by rename, so a process running the
// old file keeps it and no one sees a half-signed file.
Status signExecutable(const std::string& path, const CodeSigningIdentity& identity,
                      const PrivateKey& key);

// The same, appending an XO slice (a header and load commands, for readers of that format)
// after the ELF image; the signed payload records where it starts (xoSliceOffset).
Status signExecutableWithXOSlice(const std::string& path, const CodeSigningIdentity& identity,
                                 const PrivateKey& key, const Data& slice);

// The payload of an executable's signature section, not verified: for inspection only.
Result<Value> readUnverifiedPayload(const std::string& path);

} // namespace platform::codesign

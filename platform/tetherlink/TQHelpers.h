#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace platform::tetherlink {

// A complication user-info transfer is sent under an identifier made from its transfer
// identifier, so the result of the send finds the transfer again.
std::string TQComplicationIdentifierFromTransferIdentifier(const std::string& transferIdentifier);
// The transfer identifier inside a complication identifier; none for any other identifier.
std::optional<std::string> TQTransferIdentifierFromComplicationIdentifier(const std::string& identifier);

// A collection on one line for log text: "[a, b]", "{key: value, ...}", nested alike.
std::string TQCompactStringFromCollection(const Value& collection);
std::string TQCompactStringFromCollection(const std::set<std::string>& collection);
std::string TQCompactStringFromCollection(const std::vector<std::string>& collection);

// An app's user info travels as a binary property list of a dictionary.
Result<Data> TQDataFromUserInfo(const Dictionary& userInfo);
// Fails for bytes that are no property list or hold anything but a dictionary.
Result<Dictionary> TQUserInfoFromData(std::span<const uint8_t> data);

// Checks that the URL names a regular file (not a link) and consumes the sandbox token that
// process pid issued for it. A handle of 1 or more on success, to be released with
// TQReleaseSandboxExtension once the file has been used; 0 otherwise.
int64_t TQCheckFileAndConsumeSandboxTokenForProcessID(const std::string& fileURL,
                                                      const std::string& token, pid_t pid);
// The check above on a file opened once (no link, no blocking open, a regular file) whose
// device and inode the token names; on success `file` is that open file, to be read in place
// of the path.
int64_t TQOpenFileAndConsumeSandboxTokenForProcessID(const std::string& fileURL,
                                                     const std::string& token, pid_t pid,
                                                     FileDescriptor* file);
bool TQReleaseSandboxExtension(int64_t handle);

} // namespace platform::tetherlink

#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

namespace platform::accounts {

// Edits of the accounts file (see ACAccountStore for its form), each written atomically, so a
// reader sees the file before or after the edit and never half of it.
class ACAccountsFile {
public:
    explicit ACAccountsFile(std::string hostPath) : path_(std::move(hostPath)) {}

    // The whole file: a dictionary, which the store reads entry by entry.
    Status replace(const Dictionary& contents) const;
    // Turns one data class on or off on the account of that identifier.
    Status setDataclassEnabled(const std::string& accountIdentifier, const std::string& dataclass,
                               bool enabled) const;

private:
    std::string path_;
};

} // namespace platform::accounts

#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace songvaultd {

// One problem the integrity check reported, which may know how to repair itself on an open
// read-write handle to the file.
class SVDDatabaseIntegrityFault {
public:
    virtual ~SVDDatabaseIntegrityFault() = default;
    // True when repaired; otherwise false with *error (when given) saying why.
    virtual bool attemptRecoveryUsingHandle(sqlite3* handle, platform::Error* error) const = 0;
    virtual std::string description() const = 0;

    // The fault a line of the check stands for: a damaged index when the line names one
    // ("index " and a word), else an unknown fault. The index statements are the library's.
    static std::shared_ptr<SVDDatabaseIntegrityFault>
    faultForLine(const std::string& line, const std::vector<std::string>& indexStatements);
};

} // namespace songvaultd

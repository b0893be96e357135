#pragma once

#include <stdexcept>
#include <string>

namespace platform::medialib {

// Raised inside a library call when the file itself is damaged or unreadable (SQLite's
// corrupt, I/O and not-a-database results); the caller's operation catches it.
class SV3DatabaseException : public std::runtime_error {
public:
    SV3DatabaseException(int sqliteCode, const std::string& description);

    int sqliteCode() const { return sqliteCode_; }
    const std::string& description() const { return description_; }

    // True for the results that raise rather than return an error.
    static bool raisesFor(int sqliteCode);

private:
    int sqliteCode_;
    std::string description_;
};

} // namespace platform::medialib

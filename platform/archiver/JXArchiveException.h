#pragma once

#include <stdexcept>
#include <string>

namespace platform::archiver {

// The archiver's exception: raised by a coder when an archive is not what secure decoding
// demands (a key of an unexpected class, a malformed object) or when an object cannot be
// archived. It never leaves the archiver's entry points, which turn it into an error; an
// object's initWithCoder/encodeWithCoder may let it pass through.
class JXArchiveException : public std::runtime_error {
public:
    explicit JXArchiveException(const std::string& reason);

    static constexpr const char* kName = "JXArchiveInconsistencyException";

    std::string reason() const { return what(); }
    // "<name>: <reason>", the text "%@" prints for an exception.
    std::string description() const;
};

} // namespace platform::archiver

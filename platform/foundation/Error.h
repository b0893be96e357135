#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// Keys and domains of the platform's error object.
inline constexpr const char* kErrorDescriptionKey = "LocalizedDescription";
inline constexpr const char* kPOSIXErrorDomain = "POSIXErrorDomain";
inline constexpr const char* kPropertyListErrorDomain = "PropertyListErrorDomain";

// The platform's error object: a domain, a code and details. The underlying error is kept
// beside the user info, since a Value cannot hold an error.
class Error {
public:
    Error() = default;
    Error(std::string domain, int64_t code, Dictionary userInfo = {},
          std::shared_ptr<const Error> underlying = nullptr);

    static Error posix(int errnum, const std::string& description = {});
    static Error withDescription(std::string domain, int64_t code, const std::string& description);

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const Dictionary& userInfo() const { return userInfo_; }
    Dictionary& userInfo() { return userInfo_; }
    const std::shared_ptr<const Error>& underlyingError() const { return underlying_; }

    // The description detail, or "<domain> error <code>" when there is none.
    std::string localizedDescription() const;
    // Text for "%@": domain, code and details, with the underlying error.
    std::string description() const;

private:
    std::string domain_;
    int64_t code_ = 0;
    Dictionary userInfo_;
    std::shared_ptr<const Error> underlying_;
};

// Fills an optional Error* out-parameter.
inline void setError(Error* out, Error e) {
    if (out)
        *out = std::move(e);
}

} // namespace platform

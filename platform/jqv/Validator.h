#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace platform::jqv {

struct ValidationOptions {
    bool signatureOnly = false;
    bool logResourceErrors = false;
    bool allowAdHoc = false;
    bool onlineAuthorization = false; // there is no online authority here: accepted, unused
    bool trustCacheOnly = false;
    bool useSoftwareSigningCert = false;
    std::optional<Data> detachedSignature;
    bool detachedSignatureNotData = false; // asked for, but not as data: refused

    static ValidationOptions fromDictionary(const Dictionary& options);
};

// One validation of a bundle or executable: the code against its signature, the sealed
// resources, then who vouches for the signer (trust cache, platform, profile, ad hoc).
class Validator {
public:
    explicit Validator(ValidationOptions options) : options_(std::move(options)) {}

    // The info dictionary, or an error whose code is the library's result.
    Result<Dictionary> validate(const std::string& path) const;

private:
    ValidationOptions options_;
};

// The library's result code for an error object.
uint32_t resultCodeForError(const Error& error);

} // namespace platform::jqv

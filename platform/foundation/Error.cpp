/*
 * Builds error values and renders them as text in two forms: a short message for people, and a
 * full dump that recurses through the chain of underlying errors. The description text lives in
 * the user info under one key, which the factories write and both renderers look up.
 */
#include "platform/foundation/Error.h"

#include <cstring>

namespace platform {

Error::Error(std::string domain, int64_t code, Dictionary userInfo,
             std::shared_ptr<const Error> underlying)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)),
      underlying_(std::move(underlying)) {}

Error Error::posix(int errnum, const std::string& description) {
    return withDescription(kPOSIXErrorDomain, errnum,
                           description.empty() ? std::strerror(errnum) : description);
}

Error Error::withDescription(std::string domain, int64_t code, const std::string& description) {
    Dictionary info;
    if (!description.empty())
        info[kErrorDescriptionKey] = description;
    return Error(std::move(domain), code, std::move(info));
}

std::string Error::localizedDescription() const {
    // A value under the key that is not a string counts as missing here, whereas description()
    // prints a value of whatever type it finds.
    if (auto it = userInfo_.find(kErrorDescriptionKey);
        it != userInfo_.end() && it->second.isString())
        return it->second.asString();
    return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) +
           ".)";
}

std::string Error::description() const {
    std::string out = "Error Domain=" + domain_ + " Code=" + std::to_string(code_);
    if (auto it = userInfo_.find(kErrorDescriptionKey); it != userInfo_.end())
        out += " \"" + it->second.description() + "\"";
    // Works on a copy, so the description already printed can be dropped from the list without
    // changing the error.
    Dictionary rest = userInfo_;
    rest.erase(kErrorDescriptionKey);
    if (!rest.empty() || underlying_) {
        out += " UserInfo={";
        bool first = true;
        for (const auto& [k, v] : rest) {
            out += (first ? "" : ", ") + k + "=" + v.description();
            first = false;
        }
        // With no other details, first is still true and no comma precedes the underlying error.
        if (underlying_)
            out += std::string(first ? "" : ", ") + "UnderlyingError=" + underlying_->description();
        out += "}";
    }
    return out;
}

} // namespace platform

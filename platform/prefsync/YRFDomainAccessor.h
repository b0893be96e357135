#pragma once

#include <string>

namespace platform::prefsync {

// One preference domain of the current user, read and written through its file.
class YRFDomainAccessor {
public:
    static YRFDomainAccessor initWithDomain(const std::string& domain) { return YRFDomainAccessor(domain); }

    const std::string& domain() const { return domain_; }
    void setBool(bool value, const std::string& key);
    // True only for a key that holds a boolean-like value; *exists says whether it did.
    bool boolForKey(const std::string& key, bool* keyExistsAndHasValidFormat) const;
    // Writes what was set and picks up what another process wrote.
    bool synchronize();

private:
    explicit YRFDomainAccessor(std::string domain) : domain_(std::move(domain)) {}
    std::string domain_;
};

} // namespace platform::prefsync

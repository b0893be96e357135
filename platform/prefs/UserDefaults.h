#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/prefs/Preferences.h"

namespace platform::prefs {

// A process's user defaults: one preference domain, named by whoever makes the object (a
// daemon its own identifier, a plug-in host the host's). Thread-safe, like the functions
// it rests on.
class UserDefaults {
public:
    explicit UserDefaults(std::string domain, uid_t uid = currentUser());
    // The process's own domain: its service manager label, else its program name.
    static UserDefaults standardUserDefaults();

    const std::string& domain() const { return domain_; }

    // Null when the key has no value.
    Value objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    // Strings as they are, numbers in decimal; none for anything else.
    std::optional<std::string> stringForKey(const std::string& key) const;

    void setObject(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    bool synchronize();

    // Another domain of the same user, whole.
    Dictionary persistentDomainForName(const std::string& name) const;
    void removePersistentDomainForName(const std::string& name);

private:
    std::string domain_;
    uid_t uid_;
};

} // namespace platform::prefs

#include "platform/prefs/UserDefaults.h"

#include <cerrno>
#include <cstdlib>

namespace platform::prefs {

UserDefaults::UserDefaults(std::string domain, uid_t uid) : domain_(std::move(domain)), uid_(uid) {}

UserDefaults UserDefaults::standardUserDefaults() {
    const char* label = std::getenv("VELBIN_SERVICE_LABEL");
    return UserDefaults(label && *label ? label : program_invocation_short_name);
}

Value UserDefaults::objectForKey(const std::string& key) const {
    return copyAppValue(key, domain_, uid_);
}

bool UserDefaults::boolForKey(const std::string& key) const {
    return getAppBooleanValue(key, domain_, nullptr, uid_);
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    return getAppIntegerValue(key, domain_, nullptr, uid_);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isString())
        return v.asString();
    if (v.isNumber() && !v.isBool())
        return v.description();
    return std::nullopt;
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    setAppValue(key, value, domain_, uid_);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    setAppValue(key, Value(), domain_, uid_);
}

bool UserDefaults::synchronize() {
    return appSynchronize(domain_, uid_);
}

Dictionary UserDefaults::persistentDomainForName(const std::string& name) const {
    return copyDomain(name, uid_);
}

void UserDefaults::removePersistentDomainForName(const std::string& name) {
    removePersistentDomain(name, uid_);
}

} // namespace platform::prefs

#include "platform/prefsync/YRFDomainAccessor.h"

#include "platform/prefs/Preferences.h"

namespace platform::prefsync {

void YRFDomainAccessor::setBool(bool value, const std::string& key) {
    prefs::setAppValue(key, Value(value), domain_);
}

bool YRFDomainAccessor::boolForKey(const std::string& key, bool* keyExistsAndHasValidFormat) const {
    return prefs::getAppBooleanValue(key, domain_, keyExistsAndHasValidFormat);
}

bool YRFDomainAccessor::synchronize() {
    return prefs::appSynchronize(domain_);
}

} // namespace platform::prefsync

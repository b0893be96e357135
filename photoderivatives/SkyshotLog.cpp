/*
 * Asks for the silence preference at every statement and keeps one logger, never destroyed, for
 * the life of the process.
 */
#include "photoderivatives/SkyshotLog.h"

#include "platform/prefs/Preferences.h"

namespace stillforge {

bool SkyshotLog::silent() {
    return platform::prefs::getAppBooleanValue(kSilentLoggingKey, kPreferencesDomain);
}

const platform::log::Logger& SkyshotLog::handle() {
    static const auto* logger = new platform::log::Logger(kSubsystem, kCategory);
    return *logger;
}

} // namespace stillforge

/*
 * Builds log facilities that pair a unified-log handle with an SQLite log, and keeps two
 * process-wide values: the redaction switch and the cached answer on whether the device is
 * internal. Making a facility sets the switch from a preference, and asks about the device only
 * when that preference gives no valid value.
 */
#include "calendarsync/ZULLog.h"

#include "calendarsync/ZULSQLogging.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/prefs/Preferences.h"

#include <atomic>
#include <mutex>
#include <optional>

static constexpr const char* kObfuscateKey = "Obfuscate";
static constexpr const char* kInternalBuildQuestion = "InternalBuild";
static constexpr uint64_t kFacilityTrimAmount = 30000;
static constexpr uint32_t kFacilityTrimDenominator = 1000;

static std::atomic<bool> obfuscateSwitch{false};
static std::mutex internalMutex;
static std::optional<bool> internalDevice;

ZULLogFacility::ZULLogFacility(const std::string& subsystem, const std::string& category)
    : ulog_facility_(subsystem, category) {}

void ZULLogFacility::setSqLogFacility(std::shared_ptr<ZULLogging> logging) {
    sq_log_facility_ = std::move(logging);
}

std::shared_ptr<ZULSQLogging> ZULLogFacility::zulSqSchema() const {
    // Gives null both when no logging is set and when it is of another type.
    return std::dynamic_pointer_cast<ZULSQLogging>(sq_log_facility_);
}

static void readObfuscatePreference(const std::string& domain) {
    bool valid = false;
    bool value = platform::prefs::getAppBooleanValue(kObfuscateKey, domain, &valid);
    ZULLog::setObfuscate(valid ? value : !ZULLog::isInternalDevice());
}

std::shared_ptr<ZULLogFacility> ZULLog::facilityWithSubsystem(const std::string& subsystem,
                                                              const std::string& category) {
    auto facility = std::make_shared<ZULLogFacility>(subsystem, category);
    auto logging = std::make_shared<ZULSQLogging>(subsystem, category);
    logging->setTrimAmount(kFacilityTrimAmount);
    logging->setTrimProbabilityDenominator(kFacilityTrimDenominator);
    facility->setSqLogFacility(std::move(logging));
    readObfuscatePreference(subsystem);
    return facility;
}

void ZULLog::setObfuscate(bool obfuscate) {
    // Relaxed order is enough because the flag stands alone and publishes no other data.
    obfuscateSwitch.store(obfuscate, std::memory_order_relaxed);
}

bool ZULLog::obfuscate() {
    return obfuscateSwitch.load(std::memory_order_relaxed);
}

bool ZULLog::isInternalDevice() {
    // Held while the device is asked, so threads arriving together share one answer. The second
    // question is asked only if the first answers false.
    std::lock_guard lock(internalMutex);
    if (!internalDevice)
        internalDevice = QDGetBoolAnswer(kInternalBuildQuestion) ||
                         QDGetBoolAnswer(platform::devinfo::kDevinfoRoleInternalDeviceCheck);
    return *internalDevice;
}

void ZULLog::resetInternalDeviceForTesting() {
    std::lock_guard lock(internalMutex);
    // Leaves the redaction switch as it was; only the next lookup is affected.
    internalDevice.reset();
}

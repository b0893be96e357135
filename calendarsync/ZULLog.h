#pragma once

#include "calendarsync/ZULLogging.h"
#include "platform/log/Logger.h"

#include <memory>
#include <string>

class ZULSQLogging;

// A unified-log handle and, beside it, an SQLite log schema that writes only once a caller
// adds it to an open file.
class ZULLogFacility {
public:
    ZULLogFacility(const std::string& subsystem, const std::string& category);

    const platform::log::Logger& ulog_facility() const { return ulog_facility_; }
    const std::shared_ptr<ZULLogging>& sq_log_facility() const { return sq_log_facility_; }
    void setSqLogFacility(std::shared_ptr<ZULLogging> logging);
    // The SQLite log schema when sq_log_facility is one, else null.
    std::shared_ptr<ZULSQLogging> zulSqSchema() const;

private:
    platform::log::Logger ulog_facility_;
    std::shared_ptr<ZULLogging> sq_log_facility_;
};

// Log facilities and the process-wide redaction switch that ZULObfuscate reads; the switch
// is off when the process starts and every facility made rewrites it.
class ZULLog {
public:
    // Also sets the switch from the boolean "Obfuscate" of the subsystem's preference domain;
    // absent or not a boolean, on unless this is an internal device.
    static std::shared_ptr<ZULLogFacility> facilityWithSubsystem(const std::string& subsystem,
                                                                 const std::string& category);
    static void setObfuscate(bool obfuscate);
    static bool obfuscate();
    // Asked once per process.
    static bool isInternalDevice();
    // Lets the next isInternalDevice ask the device again.
    static void resetInternalDeviceForTesting();
};

#pragma once

#include "platform/foundation/Date.h"
#include "platform/migration/KQPluginFileSystemRep.h"

#include <cstdint>
#include <memory>
#include <string>

namespace carryover {

// What went wrong in a migration, for diagnostics and statistics.
enum KQIncidentKind : uint32_t {
    kKQIncidentKindMigrationWatchdog = 0, // the whole migration ran far past its estimate
    kKQIncidentKindReturnedNo = 1,        // a plug-in answered NO
    kKQIncidentKindCrashed = 2,           // a plug-in's third run in a row ended with an error
    kKQIncidentKindPluginWatchdog = 3,    // a plug-in ran past its time-out
};

class KQIncident {
public:
    static std::shared_ptr<KQIncident>
    incidentWithKind(uint32_t kind,
                     std::shared_ptr<const platform::migration::KQPluginFileSystemRep> rep,
                     const std::string& details);

    uint32_t kind() const { return kind_; }
    const std::shared_ptr<const platform::migration::KQPluginFileSystemRep>&
    responsiblePluginRep() const {
        return responsiblePluginRep_;
    }
    const std::string& details() const { return details_; }
    platform::Date date() const { return date_; }

private:
    KQIncident() = default;

    uint32_t kind_ = 0;
    std::shared_ptr<const platform::migration::KQPluginFileSystemRep> responsiblePluginRep_;
    std::string details_;
    platform::Date date_;
};

} // namespace carryover

/*
 * Builds incident records in one factory that stamps each with the wall-clock time; afterwards
 * they offer read access alone.
 */
#include "migrator/KQIncident.h"

#include "platform/dispatch/Clock.h"

namespace carryover {

std::shared_ptr<KQIncident>
KQIncident::incidentWithKind(uint32_t kind,
                             std::shared_ptr<const platform::migration::KQPluginFileSystemRep> rep,
                             const std::string& details) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    auto incident = std::shared_ptr<KQIncident>(new KQIncident());
    incident->kind_ = kind;
    incident->responsiblePluginRep_ = std::move(rep);
    incident->details_ = details;
    incident->date_ = platform::Date::fromSystemClock(platform::Clock::wallNow());
    return incident;
}

} // namespace carryover

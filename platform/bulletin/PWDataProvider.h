#pragma once

#include "platform/bulletin/PWBulletinRequest.h"
#include "platform/bulletin/PWBulletinRequestParameters.h"
#include "platform/bulletin/PWBulletinResponse.h"
#include "platform/bulletin/PWSectionInfo.h"
#include "platform/bulletin/PWSectionParameters.h"
#include "platform/foundation/Date.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::bulletin {

struct PWSortDescriptor {
    std::string key;
    bool ascending = true;
};

// A section's source of bulletins, as the bulletin host sees it. The host calls these from its
// own thread, one at a time. The provider publishes through the PWDataProvider functions,
// from any thread and also from inside these calls: those functions never call a provider
// back before they return, so a provider may hold its own lock or queue across them.
class PWDataProvider {
public:
    virtual ~PWDataProvider() = default;

    virtual std::string sectionIdentifier() = 0;
    virtual std::string sectionDisplayName() = 0;
    virtual std::vector<PWSortDescriptor> sortDescriptors() = 0;
    virtual PWSectionParameters sectionParameters() = 0;
    virtual PWSectionInfo defaultSectionInfo() = 0;
    // True when it changed the new section info.
    virtual bool migrateSectionInfo(PWSectionInfo& sectionInfo,
                                    const std::optional<PWSectionInfo>& oldSectionInfo) = 0;
    // Null: nothing to publish to these destinations.
    virtual std::optional<std::vector<PWBulletinRequest>>
    bulletinsWithRequestParameters(const PWBulletinRequestParameters& parameters,
                                   const std::optional<Date>& lastCleared) = 0;
    // The cleared bulletins carry their record identifier and date; the answer is what the host
    // gives back as lastClearedInfo next time (null: nothing).
    virtual Value clearedInfoForBulletins(const std::vector<PWBulletinRequest>& cleared,
                                          const Value& lastClearedInfo) = 0;
    virtual void handleBulletinActionResponse(const PWBulletinResponse& response) = 0;
};

} // namespace platform::bulletin

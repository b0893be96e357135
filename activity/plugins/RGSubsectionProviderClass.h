#pragma once

#include "activity/plugins/RGActivitySubsectionDataProvider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ringfeed {

// What the section knows of a provider class before it makes one: its name, its subtype and
// subsection, the coaching submanager it answers (none: it answers no requests) and how to
// make it.
struct RGSubsectionProviderClass {
    std::string name;
    int64_t sectionSubtype = 0;
    std::string subsectionIdentifier;
    std::optional<std::string> coachingSubmanagerIdentifier;
    std::function<std::shared_ptr<RGActivitySubsectionDataProvider>()> make;
};

} // namespace ringfeed

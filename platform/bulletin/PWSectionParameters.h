#pragma once

#include "platform/foundation/Value.h"

namespace platform::bulletin {

// How the host shows a section's bulletins; a provider answers the defaults or changes them.
class PWSectionParameters {
public:
    bool showsSubtitle = true;
    bool showsDateInFeed = true;

    Dictionary dictionary() const {
        return {{"showsSubtitle", showsSubtitle}, {"showsDateInFeed", showsDateInFeed}};
    }
};

} // namespace platform::bulletin

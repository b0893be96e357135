#pragma once

#include "platform/tube/ProgressEndpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <string_view>

namespace tubetest {

inline constexpr const char* kProgressDaemonService = "com.velbin.test.progress-daemon";
inline constexpr const char* kProgressDaemonLabel = "com.velbin.test.progress-daemon";

// The progress test daemon's protocol: work hands back a progress (a parent of `units` with
// one child for one of them) and answers with the completed count once it is finished or
// cancelled; advance sets the parent's completed count; cancels tells how often the parent's
// and the child's cancellation handlers ran.
struct ProgressDaemonProtocol {
    static constexpr std::string_view name = "ProgressDaemonProtocol";
    using Work = platform::tube::ProgressEndpoint<"workUnits:reply:", platform::tube::Args<int64_t>,
                                                  platform::tube::Returns<int64_t>>;
    using Advance = platform::tube::Endpoint<"advanceTo:", platform::tube::Args<int64_t>,
                                             platform::tube::OneWay>;
    using Cancels = platform::tube::Endpoint<"cancelCountsWithReply:", platform::tube::Args<>,
                                             platform::tube::Returns<int64_t, int64_t>>;
    using endpoints =
        platform::tube::Endpoints<Work, Advance, Cancels, platform::tube::ProgressUpdate,
                                  platform::tube::ProgressCancel>;
};

} // namespace tubetest

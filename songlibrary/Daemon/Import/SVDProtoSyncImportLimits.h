#pragma once

#include <cstdint>

namespace songvaultd {

// The largest sync package the daemon reads: 64 MiB, or the daemon's preference
// "ProtoSyncMaxPackageBytes" when it is set above 0.
class SVDProtoSyncImportLimits {
public:
    static constexpr const char* kMaxPackageBytesKey = "ProtoSyncMaxPackageBytes";

    static uint64_t maxFrameLength();
};

} // namespace songvaultd

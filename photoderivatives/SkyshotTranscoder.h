#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>

namespace stillforge {

// The one JPEG transcode the hardware path runs, as a value, so that its quality retries
// and its outcomes can be driven without the codec.
class SkyshotTranscoder {
public:
    // (input path, data out, decompression options, metadata or null, quality) -> status.
    using Transcode =
        std::function<int32_t(const std::string&, std::string*, const platform::Dictionary&,
                              const platform::Dictionary*, double)>;
    // The photo-format library's.
    static Transcode library();
};

} // namespace stillforge

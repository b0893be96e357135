// Reads outside input as an XML property list; whatever reads must write, and what we write
// must read back to the same bytes.
#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::PropertyListLimits limits;
    limits.maxDepth = 64;
    limits.maxObjects = 100000;
    auto value = platform::readXmlPropertyList({data, size}, limits);
    if (!value)
        return 0;
    auto written = platform::writeXmlPropertyList(*value);
    if (!written)
        std::abort();
    auto reread = platform::readXmlPropertyList(*written, limits);
    if (!reread)
        std::abort();
    auto rewritten = platform::writeXmlPropertyList(*reread);
    if (!rewritten || *rewritten != *written)
        std::abort();
    return 0;
}

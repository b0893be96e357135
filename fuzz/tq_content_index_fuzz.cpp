// Content index files come from apps: any bytes give the identifiers or a refusal, and what
// reads writes out as a file that reads back to the same identifiers.
#include "platform/tetherlink/TQContentIndex.h"

#include <cstdlib>
#include <span>

using platform::tetherlink::TQContentIndex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto ids = TQContentIndex::identifiersFromData(std::span(data, size));
    if (!ids)
        return 0;
    auto written = TQContentIndex::dataForIdentifiers(*ids);
    if (!written)
        std::abort();
    auto again = TQContentIndex::identifiersFromData(*written);
    if (!again || *again != *ids)
        std::abort();
    return 0;
}

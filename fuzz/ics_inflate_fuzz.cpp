#include "calendarsync/JXDataAgendakitSync.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Any blob: inflated or refused, never a crash; what inflates deflates back to itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    auto fluffed = JAVFluff(input);
    if (!fluffed || fluffed->size() > (1u << 20))
        return 0;
    auto again = JAVFluff(*JAVSqueeze(*fluffed));
    if (!again || *again != *fluffed)
        __builtin_trap();
    return 0;
}

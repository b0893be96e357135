#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PropertyList.h"

// Whatever the reader accepts, the writer must take, and the written form must read back
// to something that writes the same bytes again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = platform::readBinaryPropertyList({data, size});
    if (!value.ok())
        return 0;
    auto first = platform::writeBinaryPropertyList(*value);
    if (!first.ok())
        std::abort();
    auto again = platform::readBinaryPropertyList({first->data(), first->size()});
    if (!again.ok())
        std::abort();
    auto second = platform::writeBinaryPropertyList(*again);
    if (!second.ok() || *second != *first)
        std::abort();
    return 0;
}

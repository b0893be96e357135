// Bytes read as a property list (binary or XML) and, when that gives a dictionary, taken as
// video adjustments. Whatever is accepted must hold values in range.
#include "platform/foundation/PropertyList.h"
#include "platform/media/QIVideoAdjustments.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace platform;
using namespace platform::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = readPropertyList({data, size});
    if (!value.ok() || !value->isDictionary())
        return 0;
    auto adjustments = QIVideoAdjustments::initWithPropertyListDictionary(value->asDictionary());
    if (!adjustments)
        return 0;
    bool startOk = std::isfinite(adjustments->trimStart()) && adjustments->trimStart() >= 0;
    bool endOk = adjustments->trimEnd() == 0 || adjustments->trimEnd() > adjustments->trimStart();
    int r = adjustments->rotation();
    if (!startOk || !endOk || (r != 0 && r != 90 && r != 180 && r != 270))
        std::abort();
    return 0;
}

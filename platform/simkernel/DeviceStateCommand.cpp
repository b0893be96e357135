#include "platform/simkernel/DeviceStateCommand.h"

#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/DeviceState.h"

#include <cstdio>

namespace platform::simkernel {

int runDeviceStateCommand(const std::vector<std::string>& args) {
    DeviceState state = readDeviceState();
    for (const auto& setting : args) {
        if (!state.apply(setting)) {
            std::fprintf(stderr, "simkernelctl: device-state: bad setting \"%s\"\n",
                         setting.c_str());
            return 64;
        }
    }
    if (!args.empty()) {
        if (auto changed = changeDeviceState(state); !changed) {
            std::fprintf(stderr, "simkernelctl: device-state: %s\n",
                         changed.error().description().c_str());
            return 1;
        }
    }
    auto xml = writeXmlPropertyList(Value(state.toDictionary()));
    if (!xml)
        return 1;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

} // namespace platform::simkernel

#include <cstddef>
#include <cstdint>

#include "consent/sync/PRVDSyncChangeCoding.h"

// The phone's change payloads, as the consent sync session decodes them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Data bytes(data, data + size);
    for (auto type : {platform::kz::KZChangeType::Add, platform::kz::KZChangeType::Delete})
        if (auto change = grantd::PRVDSyncChangeCoding::changeFromData(bytes, type))
            (void)change->objectIdentifier();
    return 0;
}

#include <cstddef>
#include <cstdint>

#include "consent/sync/PRVDSyncChangeCoding.h"
#include "consent/sync/PRVDSyncSavedState.h"

// The phone's change payloads, as the consent sync session decodes them, and the saved
// pending-state file, as the next start reads it back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Data bytes(data, data + size);
    for (auto type : {platform::kz::KZChangeType::Add, platform::kz::KZChangeType::Delete})
        if (auto change = grantd::PRVDSyncChangeCoding::changeFromData(bytes, type))
            (void)change->objectIdentifier();
    if (auto state = grantd::PRVDSyncSavedState::decode(bytes))
        for (const auto& change : state->changes())
            (void)change->objectIdentifier();
    return 0;
}

#pragma once

#include "consent/sync/PRVDSyncType.h"
#include "platform/foundation/Result.h"
#include "platform/kz/KZChange.h"

#include <memory>
#include <string>
#include <vector>

namespace grantd {

// The pending sync kept on disk between runs ("PendedSyncState" in the pairing's folder): a
// keyed archive of one dictionary, "SyncType" "Reset" or "Delta", with "SyncChanges" for a
// delta. Decoding takes only dictionaries, lists, strings and the update and override actions.
class PRVDSyncSavedState {
public:
    using Changes = std::vector<std::shared_ptr<platform::kz::KZChange>>;

    // What a decoded file asks for.
    enum class Kind { Reset, Delta, DeltaWithoutChanges, NoSyncType };

    static constexpr const char* kFileName = "PendedSyncState";

    // "<storage root>/PendedSyncState".
    static std::string pathInStorageRoot(const std::string& root);
    // Delta with its changes, anything else as a reset. Empty when the archive cannot be made.
    static platform::Data encode(PRVDSyncType type, const Changes& changes);
    // An error for bytes that are no such archive.
    static platform::Result<PRVDSyncSavedState> decode(const platform::Data& data);

    Kind kind() const { return kind_; }
    const Changes& changes() const { return changes_; }
    // The decoded dictionary as text, for the log.
    const std::string& description() const { return description_; }

private:
    Kind kind_ = Kind::NoSyncType;
    Changes changes_;
    std::string description_;
};

} // namespace grantd

#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::purge {

// One managed asset: downloaded content an application keeps in the managed-asset cache, as
// one record of the store describes it (see StashcareStore.h for the record's keys).
class StashcareAsset {
public:
    // The asset of a record; an error saying what is wrong with a record of another shape.
    static Result<StashcareAsset> fromRecord(const Dictionary& record);

    // The owner application's bundle identifier.
    const std::string& identifier() const { return identifier_; }
    size_t size() const { return size_t(size_); }
    // The recorded size with `cached`, else the size of the file as it is now (0 when gone).
    uint64_t sizeCached(bool cached) const;
    int64_t priority() const { return priority_; }
    const std::optional<Date>& expirationDate() const { return expiration_; }
    const std::optional<Date>& consumedDate() const { return consumed_; }
    const std::optional<Date>& downloadStartDate() const { return downloadStart_; }
    const std::optional<Date>& downloadCompletionDate() const { return downloadCompletion_; }
    // The asset's file, below the store's asset folder.
    const std::string& relativePath() const { return relativePath_; }
    // The platform's own score at urgency 1 to 4; 0 for any other urgency or none recorded.
    uint64_t purgeabilityScoreAtUrgency(int64_t urgency) const;

    std::string description() const;

private:
    std::string identifier_;
    std::string relativePath_;
    uint64_t size_ = 0;
    int64_t priority_ = 0;
    std::optional<Date> expiration_;
    std::optional<Date> consumed_;
    std::optional<Date> downloadStart_;
    std::optional<Date> downloadCompletion_;
    uint64_t scores_[4] = {};
};

} // namespace platform::purge

#pragma once

#include "platform/coaching/VTAchievement.h"
#include "platform/foundation/Value.h"
#include "platform/health/VTActivitySummary.h"

#include <optional>

// The archives bulletin contexts carry under the kRGCoachingAlertRequest…DataUserInfoKey keys,
// read by the bulletin's views outside this system, so defined here once: a binary property
// list {"class": name, "root": value} with
//   "VTActivitySummary": root = the summary's own archive (data);
//   "JXArray":           root = the graph's array as given;
//   "JXNull":            no root;
//   "_VTAchievement":    root = the achievement's dictionary.
// Each reader answers none for an archive of another class or bytes that do not read.
class RGKeyedArchive {
public:
    static platform::Data archiveActivitySummary(const VTActivitySummary& summary);
    static platform::Data archiveGraph(const platform::Array& graph);
    static platform::Data archiveNull();
    static platform::Data archiveAchievement(const _VTAchievement& achievement);

    static std::optional<VTActivitySummary> unarchiveActivitySummary(const platform::Data& bytes);
    static std::optional<platform::Array> unarchiveGraph(const platform::Data& bytes);
    static bool isArchivedNull(const platform::Data& bytes);
    static std::optional<_VTAchievement> unarchiveAchievement(const platform::Data& bytes);
};

#pragma once

#include "platform/foundation/Error.h"
#include "platform/purge/StashcareAsset.h"

#include <cstdint>
#include <functional>
#include <optional>

// The managed-asset calls of the purge service, over the store of StashcareStore.h.
namespace platform::purge {

// Calls `block` with each asset in store order while it answers true. Both numbers are
// reserved and must be 0.
void StashcareEnumerateAssets(int64_t options, int64_t flags,
                              const std::function<bool(const StashcareAsset&)>& block);

// Deletes the asset's file, then its record, and calls `completion` with the error that
// stopped it or none: before returning, or, when the store says so, after.
void StashcareRemove(const StashcareAsset& asset,
                     std::function<void(std::optional<Error>)> completion);

// Where a removal is; tests end a remover at one of the steps.
enum class StashcareRemovalStep { FileRemoved, RecordRemoved };
// Called after each step of every removal in this process; an empty one ends it.
void observeStashcareRemovalStepsForTesting(std::function<void(StashcareRemovalStep)> observer);

} // namespace platform::purge

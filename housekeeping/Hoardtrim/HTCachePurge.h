#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>

namespace hoardtrim {

class HTRegistry;
class OperationState;

// Empties cache directories, oldest use first, until amount bytes are gone or a cancel
// comes: the first entry always goes, even for an amount of 0.
void purgeAppContainerCaches(HTRegistry& registry, uint64_t amount, OperationState& state,
                             uint64_t* purgeable, uint64_t* deleted);

// Undated before dated, older before newer, then smaller before larger: -1, 0 or 1.
int compareCacheEntries(const platform::Dictionary& one, const platform::Dictionary& two);

// Empties one entry's directory (its owners held) and adds what left it to *deleted.
void deleteCacheEntry(const platform::Dictionary& entry, uint64_t* deleted);

} // namespace hoardtrim

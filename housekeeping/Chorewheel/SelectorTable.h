#pragma once

#include "housekeeping/Chorewheel/ResultDictionary.h"

#include <cstdint>
#include <span>

namespace chorewheel {

// Values [first]..[last] of a request, summed into one figure.
struct ValueRange {
    uint8_t first;
    uint8_t last;
};

// A key of its own for one value.
struct NamedValue {
    const char* name;
    uint8_t index;
};

// What becomes of one selector's values: keys by name, or keys numbered from 1 (the format's
// "%d"), one a bucket. `digits` rounds each figure to that many significant digits; 0 leaves
// it as it is.
struct SelectorRow {
    uint32_t selector;
    std::span<const NamedValue> named;
    const char* numberedFormat;
    std::span<const ValueRange> buckets;
    int digits;
};

// The selectors the worker asks for, in the order it asks.
std::span<const SelectorRow> histogramSelectors();

// The keys of a successful request of the row's selector, from its values.
void addSelectorKeys(ResultDictionary& dictionary, const SelectorRow& row, const uint32_t* values);

} // namespace chorewheel

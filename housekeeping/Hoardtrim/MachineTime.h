#pragma once

#include <cstdint>

namespace hoardtrim {

// The machine's time in its own units (monotonic; here nanoseconds, a time base of 1/1).
uint64_t machineTime();
double elapsedNs(uint64_t start, uint64_t end);
double elapsedSeconds(uint64_t start, uint64_t end);

} // namespace hoardtrim

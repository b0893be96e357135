#pragma once

#include <cstdint>

// Seconds of a monotonic tick count: ticks × numerator ÷ denominator ÷ 10^9, with the tick
// ratio read once per process.
double ZULMonoTimeToSeconds(uint64_t ticks);

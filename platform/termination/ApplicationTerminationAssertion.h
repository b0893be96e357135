#pragma once

#include <cstdint>

// The system shell's C calls for termination assertions: synchronous, over
// TerminationAssertion (and so over its recorder). Level 1 is the cache-deletion reason;
// level 0 installation, any other level critical.
struct LYSApplicationTerminationAssertion;
using LYSApplicationTerminationAssertionRef = LYSApplicationTerminationAssertion*;

// Error codes the create call sets.
inline constexpr uint8_t kLYSTerminationAssertionErrorNone = 0;
inline constexpr uint8_t kLYSTerminationAssertionErrorUnavailable = 1; // no object given
inline constexpr uint8_t kLYSTerminationAssertionErrorDenied = 2;      // the service refused
inline constexpr uint8_t kLYSTerminationAssertionErrorBadArgument = 3; // no bundle identifier

// Returns once the service has answered: the assertion, or null with *error set (error may be
// null). `allocator` is not used (null is the default one).
LYSApplicationTerminationAssertionRef
LYSApplicationTerminationAssertionCreateWithError(const void* allocator, const char* bundleId,
                                                  int level, uint8_t* error);

// A text for a code the create call set; "unknown error" for any other.
const char* LYSApplicationTerminationAssertionErrorString(uint8_t error);

// Releases the assertion (recorded) and frees it; null is ignored.
void LYSApplicationTerminationAssertionInvalidate(LYSApplicationTerminationAssertionRef assertion);

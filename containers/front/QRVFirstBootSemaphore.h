#pragma once

#include <string>

// The named semaphore "crated.fb_check": present from the end of the first start's passes
// until the device boots again. Named semaphores live in the device root's runtime
// directory, which a boot empties, never in the host's namespace.
namespace crated {

inline constexpr const char* kQRVFirstBootSemaphoreName = "crated.fb_check";

// Opens it without creating it; false on the first start since boot.
bool QRVFirstBootSemaphoreExists();
// Creates it (mode 0444, value 0); false with the system's text when it cannot.
bool QRVCreateFirstBootSemaphore(std::string* errorText);

} // namespace crated

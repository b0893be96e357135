#pragma once

#include <cstddef>
#include <cstdint>

// The key store's notification port "com.velbin.mobile.lockvaultd.port": message 42 (new
// backup keys), 43 (save a bag again: word 0 the bag, 0 the system bag; word 1 0 for no
// effaceable roll) and 44 (secure-element recovery done, word 1 the status).
namespace lockvaultd {

inline constexpr const char* kLVNotificationPortName = "com.velbin.mobile.lockvaultd.port";
inline constexpr size_t kLVPortReceiveBuffer = 96;

// Checks the port in (once per process), starts its receive source and registers it with the
// key store for 42, then 43. The first error code; a port that cannot be checked in answers
// the key store's general error.
uint32_t lv_register_notification_port();

// One received message: the 24-byte header (identifier last) and two 32-bit words.
void lv_handle_port_message(const uint8_t* message, size_t size);

} // namespace lockvaultd

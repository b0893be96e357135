#pragma once

#include <memory>

namespace platform::tube {
class Connection;
class Event;
} // namespace platform::tube

namespace crated {

struct QRVEnvironment;
class QRVCallerGate;

inline constexpr const char* kQRVServiceName = "com.velbin.crated";

// One event of a client connection: a request is checked against its row of the command
// table (through the connection's own gate), handled and answered exactly once; the end of
// the connection is ignored.
void QRVProcessTUBEEvent(const QRVEnvironment& env, QRVCallerGate& gate,
                         const std::shared_ptr<platform::tube::Connection>& connection,
                         const platform::tube::Event& event);

} // namespace crated

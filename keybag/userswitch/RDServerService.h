#pragma once

#include "platform/tube/Service.h"

#include <memory>

namespace lockvaultd {

class RDClient;
class RDServer;

// What one ordinary client's connection serves: RDServerProtocol, one row per endpoint, each
// call handed to the server with the connection's client record. The server checks its
// callers itself, so no row asks for an entitlement, and every row runs on the connection's
// queue (the server moves on to its own).
platform::tube::Service RDServerService(std::shared_ptr<RDServer> server,
                                        std::shared_ptr<RDClient> client);

} // namespace lockvaultd

#pragma once

#include <memory>

namespace platform::tube {
class ExportedObject;
}

namespace lockvaultd {

class RDClient;
class RDServer;

// What one ordinary client's connection serves: RDServerInterface(), each call handed to the
// server with the connection's client record.
std::shared_ptr<platform::tube::ExportedObject>
RDServerExportedObject(std::shared_ptr<RDServer> server, std::shared_ptr<RDClient> client);

} // namespace lockvaultd

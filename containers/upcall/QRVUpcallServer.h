#pragma once

#include <string>

// The transport of the kernel upcall port: each packet becomes a message with the audit
// trailer, goes through demux_server on the main queue, and its reply goes back without the
// main queue ever waiting for the peer (QRVUpcallConnection).
namespace crated {

inline constexpr const char* kQRVUpcallPortName = "com.velbin.crated.upcall";

// The step of the start that failed.
enum class QRVUpcallStartStep { CheckIn, Source };

class QRVUpcallServer {
public:
    // Listens on the port's kernel and public paths, on the sockets the service manager
    // handed over or else on its own; false (with the reason and the step) when it cannot.
    static bool start(std::string* why, QRVUpcallStartStep* failedStep);
};

} // namespace crated

#pragma once

#include "songlibrary/Daemon/service/SVDClient.h"

namespace songvaultd {

// The daemon itself wherever a client is needed: its own library work, and requests that
// arrive outside any connection.
class SVDDaemonClient final : public SVDClient {
public:
    static std::shared_ptr<SVDClient> sharedDaemonClient();

    std::string name() const override { return "songvaultd"; }
    pid_t processID() const override;
    bool isDaemonClient() const override { return true; }

protected:
    const char* className() const override { return "SVDDaemonClient"; }

private:
    SVDDaemonClient() : SVDClient(nullptr) {}
};

} // namespace songvaultd

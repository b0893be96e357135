#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::tube {
class Connection;
}

namespace songvaultd {

// The identity of one calling process: its connection, its process id (asked of the
// connection on every call) and its name (looked up once). Equality is identity; the writer
// also takes two clients of one process id for the same caller, as the client map does.
class SVDClient {
public:
    static std::shared_ptr<SVDClient>
    initWithConnection(std::shared_ptr<platform::tube::Connection> connection);
    // The shared SVDDaemonClient.
    static std::shared_ptr<SVDClient> daemonClient();
    virtual ~SVDClient() = default;
    SVDClient(const SVDClient&) = delete;
    SVDClient& operator=(const SVDClient&) = delete;

    const std::shared_ptr<platform::tube::Connection>& connection() const { return connection_; }
    virtual std::string name() const;
    virtual pid_t processID() const;
    virtual bool isDaemonClient() const { return false; }
    // "<SVDClient 0x… name>".
    std::string description() const;

    bool isSameProcess(const SVDClient& other) const;

protected:
    explicit SVDClient(std::shared_ptr<platform::tube::Connection> connection);
    virtual const char* className() const { return "SVDClient"; }

private:
    const std::shared_ptr<platform::tube::Connection> connection_;
    mutable std::mutex nameMutex_;
    mutable std::optional<std::string> name_;
};

} // namespace songvaultd

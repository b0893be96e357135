#pragma once

#include "platform/foundation/Value.h"
#include "platform/svcmgr/ControlClient.h"
#include "tests/support/Device.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace svcmgrtest {

// A device with a long root path, service definitions for the test daemon, and svcmgr (and
// the notification hub, when asked) running on it, under the tests' time scale. Everything it
// started is stopped when it goes.
class SvcmgrHarness {
public:
    SvcmgrHarness() = default;
    SvcmgrHarness(const SvcmgrHarness&) = delete;
    SvcmgrHarness& operator=(const SvcmgrHarness&) = delete;

    const std::string& root() const { return device_.root(); }

    // A definition running the test daemon; `extra` adds keys or replaces them.
    void define(const std::string& label, platform::Dictionary extra);
    // A boot task running the test daemon with `environment`.
    void defineBootTask(const std::string& label, platform::Dictionary environment);

    bool startNotifyd();
    // svcmgr; true once it answers on its socket.
    bool start();
    // Asks svcmgr to shut down; true once it has ended.
    bool stop();
    // What svcmgr itself wrote, over every start.
    std::string svcmgrLog() const;

    platform::svcmgr::ControlClient control();
    // The service's entry in svcmgr's list; null when there is none.
    platform::Dictionary service(const std::string& label);
    int64_t number(const std::string& label, const char* key);
    std::string state(const std::string& label);
    // The activity's entry; empty when svcmgr has none of that name.
    platform::Dictionary activity(const std::string& name);

    // One line to a service name and the line it answers; empty when it did not.
    std::string ask(const std::string& serviceName, const std::string& line);
    // What the daemon of `label` wrote to its log.
    std::string log(const std::string& label) const;
    // Times `text` occurs in that log.
    size_t countInLog(const std::string& label, const std::string& text) const;

    // A program on this root; its exit status.
    int run(const std::vector<std::string>& argv);
    // The test daemon, started as a person would, not by svcmgr; `env` adds "NAME=value".
    pid_t startDaemonByHand(const std::vector<std::string>& env);
    // What a daemon started by hand wrote.
    std::string handLog() const;

    // Polls until pred() holds; false after `timeout` of real time.
    static bool waitFor(const std::function<bool()>& pred,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    void write(platform::Dictionary definition, platform::Dictionary extra);

    testsupport::Device device_{{.longRoot = true, .timeScale = testsupport::kTestTimeScale}};
    // Declared after the device, so they end before it does.
    std::vector<std::unique_ptr<testsupport::Process>> byHand_;
};

} // namespace svcmgrtest

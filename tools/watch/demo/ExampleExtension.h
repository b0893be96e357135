#pragma once

#include "tools/watch/demo/DemoRun.h"

#include <memory>
#include <string>
#include <vector>

namespace watch::demo {

// The fixture app's example extension on Tetherlink (tetherapp, or tetherapp_on_unlock, which
// is reachable only once the phone was unlocked since its boot), with the private test tool
// beside it to answer tetherd's privilege questions. Both end with the object.
class ExampleExtension {
public:
    ExampleExtension(DemoRun& run, const std::string& program,
                     const std::vector<std::string>& args);
    ~ExampleExtension();

    bool started() const { return app_ && tool_; }
    // Until the app has printed `count` lines that start with the prefix.
    bool awaitLines(const std::string& prefix, size_t count = 1);
    // Its lines that start with the prefix ("state ", "request "), also once stopped.
    std::vector<std::string> lines(const std::string& prefix) const;
    // Stops both, and logs what they printed.
    void stop();

private:
    DemoRun& run_;
    std::unique_ptr<DemoProcess> tool_;
    std::unique_ptr<DemoProcess> app_;
    std::string printed_; // once stopped
};

// "reachable" or "unreachable" of a session-state line ("state reachable=1 pairing=…").
std::string reachability(const std::string& stateLine);

} // namespace watch::demo

/*
 * Launches a built client in a device's environment and follows it through its stdout file, which
 * is polled for expected text.
 */
#include "tests/support/ClientProcess.h"

#include "tests/support/BuiltPrograms.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <filesystem>

namespace testsupport {

ClientProcess::ClientProcess(Device& device, const std::string& program, const std::vector<std::string>& args) {
    // One counter serves the whole test process, so clients never share a file: "phone-1.out",
    // then "phone-2.out".
    static std::atomic<int> clients = 0;
    out_ = device.scratch(std::filesystem::path(program).filename().string() + "-" + std::to_string(++clients) + ".out");
    std::vector<std::string> argv{builtProgram(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    auto launch = device.launch(argv);
    launch.stdoutPath = out_;
    launch.stderrPath = out_ + ".err";
    // A failed start leaves process_ null: started() is then false and stop() returns -1.
    if (auto p = Process::start(launch); p.ok())
        process_ = std::move(*p);
}

ClientProcess::~ClientProcess() { stop(); }

std::string ClientProcess::text() const { return readText(out_); }

bool ClientProcess::says(const std::string& line, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return text().find(line) != std::string::npos; }, timeout);
}

int ClientProcess::stop(std::chrono::milliseconds grace) {
    if (!process_)
        return -1;
    const int code = process_->stop(grace);
    // Clearing the pointer makes a later stop(), such as the destructor's, do nothing.
    process_.reset();
    return code;
}

} // namespace testsupport

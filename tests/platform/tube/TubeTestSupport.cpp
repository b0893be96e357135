/*
 * Supplies what the tube tests share: a long root path, child processes whose output goes to
 * files, and a capture of log lines. A child comes from spawn; after that readLine polls its
 * output file, and read_ remembers how far the lines have been handed out. LogCapture installs a
 * sink when built and removes it when destroyed, so its lifetime bounds what is collected.
 */
#include "tests/platform/tube/TubeTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>

namespace tubetest {

LongRoot::LongRoot() : dir_("tube"), path_(dir_.longPath("root")) {}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return testsupport::waitUntil(pred, timeout);
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env,
                                                  std::optional<Handover> handover) {
    // The object is made before the process because its temporary directory holds the two output
    // files that the launch names.
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::Process::Launch launch{argv, testsupport::environmentWith(env),
                                        child->dir_.file("out"), child->dir_.file("err")};
    launch.handover = handover;
    auto process = testsupport::Process::start(launch);
    if (!process)
        return nullptr;
    child->process_ = std::move(*process);
    return child;
}

// The process is killed and reaped with it.
ChildProcess::~ChildProcess() {
    if (!::testing::Test::HasFailure())
        return;
    auto err = platform::readFile(dir_.file("err"));
    std::cerr << "==> stderr of " << process_->pid() << " <==\n" << (err ? *err : "") << "\n";
}

std::optional<std::string> ChildProcess::nextLine() {
    auto text = platform::readFile(dir_.file("out"));
    if (!text)
        return std::nullopt;
    // A line counts only once its newline is there, so a half-written one waits for a later poll.
    // With "a\nb" in the file the first call returns "a" and moves read_ to 2; the next returns
    // none and leaves read_ alone.
    const size_t end = text->find('\n', read_);
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = text->substr(read_, end - read_);
    read_ = end + 1;
    return line;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    std::optional<std::string> line;
    testsupport::waitUntil(
        [&] {
            // Whether it ended is asked first, so a last line written just before is seen.
            const bool ended = !process_->running();
            line = nextLine();
            return line || ended;
        },
        timeout, 1ms);
    return line;
}

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
    // The sink holds its own reference to the shared state, so it never depends on the LogCapture
    // object itself being alive.
    auto shared = shared_;
    platform::log::setTestSink([shared](const platform::log::LogLine& line) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->lines.push_back(line);
    });
}

LogCapture::~LogCapture() {
    platform::log::setTestSink(nullptr);
}

std::vector<platform::log::LogLine> LogCapture::lines() const {
    // Copied under the lock, so the caller can walk the result while other threads go on logging.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->lines;
}

size_t LogCapture::count(const std::string& text) const {
    size_t n = 0;
    // Counts lines and not occurrences: a line that has the text twice adds one.
    for (const auto& line : lines())
        n += line.message.find(text) != std::string::npos;
    return n;
}

bool LogCapture::contains(const std::string& text) const {
    return count(text) > 0;
}

std::string echoServerPath() {
    return TUBE_ECHO_SERVER;
}
std::string clientPath() {
    return TUBE_CLIENT;
}
std::string signedClientPath() {
    return TUBE_CLIENT_SIGNED;
}
std::string platformPublicKeyPath() {
    return TUBE_PLATFORM_PUBKEY;
}

} // namespace tubetest

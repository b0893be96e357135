#pragma once

#include "platform/codesign/ElfSectionReader.h"
#include "platform/codesign/PublicKey.h"
#include "platform/foundation/Value.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// Files and processes the codesign tests share. Failures throw, which fails the test.
namespace codesigntest {

platform::Data readBytes(const std::string& path);
void writeBytes(const std::string& path, const platform::Data& bytes, mode_t mode = 0755);
void copyFile(const std::string& from, const std::string& to);
void flipByte(const std::string& path, uint64_t offset);

platform::codesign::ElfSection signatureSectionOf(const std::string& path);
// The build tree's platform key, which signed CODESIGN_HELPER_SIGNED.
platform::codesign::PublicKey platformKey();

// A helper started with "wait" (or `args`, on top of the environment with `env`): running its
// own executable once the constructor returns.
class RunningHelper {
public:
    explicit RunningHelper(const std::string& path, std::vector<std::string> args = {"wait"},
                           const std::vector<std::string>& env = {});
    ~RunningHelper();
    RunningHelper(const RunningHelper&) = delete;
    RunningHelper& operator=(const RunningHelper&) = delete;

    pid_t pid() const { return process_->pid(); }
    // What it wrote so far.
    std::string output() const;

private:
    testsupport::TempDir dir_{"codesign-helper"};
    std::string out_;
    std::unique_ptr<testsupport::Process> process_; // killed and reaped with this
};

// The program with no arguments, to its end; its exit status, -1 when it could not start.
int runToExit(const std::string& path);

} // namespace codesigntest

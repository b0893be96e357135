#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

const char* baseDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Each test program keeps its directories under a scratch root of its own and hands it on
// through TMPDIR, so that what a death-test child, a tool it runs or a killed daemon leaves
// there goes when the program ends. Made before main, while the program has one thread.
class ScratchRoot {
public:
    ScratchRoot() {
        if (std::getenv(kInherited))
            return; // started by a test program: its root is ours too
        std::string pattern = std::string(baseDirectory()) + "/velbin-tests.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        ::chmod(pattern.c_str(), 01777); // like /tmp, for the unprivileged users tests run as
        path_ = pattern;
        owner_ = ::getpid();
        ::setenv("TMPDIR", path_.c_str(), 1);
        ::setenv(kInherited, path_.c_str(), 1);
    }
    ~ScratchRoot() {
        if (owner_ != ::getpid()) // a forked child that exits leaves the root to its parent
            return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    static constexpr const char* kInherited = "VELBIN_TEST_SCRATCH";
    std::string path_;
    pid_t owner_ = 0;
};

ScratchRoot scratchRoot;

} // namespace

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = std::string(baseDirectory()) + "/" + prefix + ".XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

std::string TempDir::longPath(const std::string& name) const {
    std::string path = file(name);
    while (path.size() < 200)
        path += "/a-directory-name-that-makes-the-path-long";
    std::filesystem::create_directories(path);
    return path;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace testsupport

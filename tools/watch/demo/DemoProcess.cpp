/*
 * Spawns a program with its standard streams on files and keeps track of how it ended. status_
 * stays -1 until running() or wait() learns of the end; from then on both answer from it and the
 * pid is left alone, since the system may give that number to another process. stop() and the
 * destructor rely on this.
 */
#include "tools/watch/demo/DemoProcess.h"

#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace watch::demo {

namespace {

// Builds the null-ended pointer array that posix_spawn takes. The pointers lead into the given
// strings, which must stay alive and unchanged until the call returns.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Exit status 3 gives 3; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
int statusOf(int waited) {
    return WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
}

} // namespace

platform::Result<std::unique_ptr<DemoProcess>> DemoProcess::start(const Launch& launch) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string input = launch.inputPath.empty() ? "/dev/null" : launch.inputPath;
    posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, launch.outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, launch.errorPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = launch.argv, env = launch.environment;
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0].c_str(), &files, nullptr, pointersTo(argv).data(),
                                    pointersTo(env).data());
    posix_spawn_file_actions_destroy(&files);
    if (error != 0)
        return platform::Error::posix(error, "cannot start " + argv[0]);
    return std::unique_ptr<DemoProcess>(new DemoProcess(pid, launch));
}

DemoProcess::~DemoProcess() {
    if (status_ < 0)
        stop();
}

bool DemoProcess::running() {
    if (status_ >= 0)
        return false;
    int waited = 0;
    // WNOHANG makes waitpid return 0 at once while the child still runs.
    if (::waitpid(pid_, &waited, WNOHANG) != pid_)
        return true;
    status_ = statusOf(waited);
    return false;
}

int DemoProcess::wait() {
    if (status_ >= 0)
        return status_;
    int waited = 0;
    pid_t r;
    // A signal that arrives here can interrupt the wait, so EINTR tries again; after other errors
    // the status becomes 127.
    do
        r = ::waitpid(pid_, &waited, 0);
    while (r < 0 && errno == EINTR);
    status_ = r == pid_ ? statusOf(waited) : 127;
    return status_;
}

int DemoProcess::stop() {
    if (running())
        ::kill(pid_, SIGTERM);
    return wait();
}

static std::string textOf(const std::string& path) {
    auto text = platform::readFile(path);
    return text ? *text : std::string();
}

std::string DemoProcess::output() const {
    return textOf(launch_.outputPath);
}

std::string DemoProcess::errors() const {
    return textOf(launch_.errorPath);
}

} // namespace watch::demo

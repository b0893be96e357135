// A server's judgement of whether its peer still runs the image that connected, when the
// kernel has dropped process events: the peer is looked at, not taken for another program.
#include "platform/foundation/DevicePath.h"
#include "platform/tube/ExecWatch.h"
#include "platform/tube/Peer.h"
#include "platform/tube/PidTable.h"
#include "platform/tube/ProcessImages.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace platform;
using namespace platform::tube;

// The link in /proc leads to the file itself, so the inode is that of the program the process runs
// now. 0 means it could not be read, for example because the process has ended.
ino_t executableOf(pid_t pid) {
    struct stat st {};
    return ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) == 0 ? st.st_ino : 0;
}

// A child connected to a listening socket of ours, waiting for a byte on a pipe before it
// execs another program, so the accepted end is a real peer of another process.
class PeerImageTest : public ::testing::Test {
protected:
    // Order matters here: the device root and its directory exist before the tables are created,
    // the socket listens before the fork, and the child's image is recorded before the Peer is
    // made from the accepted socket.
    void SetUp() override {
        watch_ = ExecWatch::shared();
        if (!watch_)
            GTEST_SKIP() << "no process-events connector here";
        setDeviceRoot(root_.path());
        std::filesystem::create_directories(root_.path() + "/private/var/run/kernel");
        auto table = PidTable::create(PidTable::imagesPath());
        auto files = PidTable::create(PidTable::imageFilesPath());
        ASSERT_TRUE(table.ok() && files.ok());
        table_ = *table;
        files_ = *files;

        const std::string path = root_.file("peer.sock");
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Listening before the fork means the child's connect cannot come too early. It can
        // complete from the backlog before the parent accepts.
        ASSERT_EQ(::listen(listening_, 1), 0);
        // Close-on-exec keeps both ends of the pipe out of the program the child later becomes.
        ASSERT_EQ(::pipe2(go_, O_CLOEXEC), 0);
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        // The child makes only plain system calls and leaves through _exit, so it does not run the
        // test framework's exit handlers or flush output copied from the parent.
        if (child_ == 0) {
            // Unlike the parent's sockets this one is not close-on-exec, so the connection
            // outlives the exec and the peer is still there to be judged.
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(1);
            char c;
            if (::read(go_[0], &c, 1) == 1)
                ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(0);
        }
        accepted_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted_, 0);
        // Recorded as version 7, with the inode of the test binary, which the child is still
        // running because it has had no byte to go on.
        ProcessImages::record(*table_, *files_, child_, {7, 0, 0, executableOf(child_)});
        auto peer = Peer::ofSocket(accepted_, true);
        ASSERT_TRUE(peer.ok());
        peer_ = *peer;
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed assertion, when some of these were never
        // set. The check matters most for the pid: kill with -1 would signal each process we have
        // permission to signal.
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        for (int fd : {listening_, accepted_, go_[0], go_[1]})
            if (fd >= 0)
                ::close(fd);
    }

    testsupport::TempDir root_{"peer-image"};
    ExecWatch* watch_ = nullptr;
    std::shared_ptr<PidTable> table_, files_;
    int listening_ = -1, accepted_ = -1, go_[2] = {-1, -1};
    pid_t child_ = -1;
    std::shared_ptr<Peer> peer_;
};

TEST_F(PeerImageTest, DroppedEventsDoNotMakeAnUnchangedPeerAnotherProgram) {
    EXPECT_FALSE(peer_->imageChanged());
    // Stands for events lost by the kernel, after which the watch alone cannot say whether the
    // child has called exec. It is asked twice afterwards, so that the second answer is checked as
    // well as the first.
    watch_->overflowForTesting();
    EXPECT_FALSE(peer_->imageChanged()) << "the same process, the same executable";
    EXPECT_FALSE(peer_->imageChanged());
}

TEST_F(PeerImageTest, AnExecAfterDroppedEventsStillCounts) {
    const ino_t before = executableOf(child_);
    watch_->overflowForTesting();
    ASSERT_EQ(::write(go_[1], "x", 1), 1);
    // The exec happens in the child some time after the byte is written. Asking before the inode
    // differs could look at the old image and rightly find no change.
    ASSERT_TRUE(testsupport::waitUntil([&] { return executableOf(child_) != before; }));
    EXPECT_TRUE(peer_->imageChanged());
}

} // namespace

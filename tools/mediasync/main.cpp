// mediasync: writes a media sync stream (varint-framed packages, see
// platform/medialib/sync/README.md) to a file, a pipe or a socket, as slowly and in as small
// pieces as asked: the sender end for the sync import's tests, its benchmark and the demo.
#include "platform/cli/CommandLine.h"
#include "tools/mediasync/MediaSyncSampleStream.h"
#include "tools/mediasync/MediaSyncStreamWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Destination {
    std::string output;
    int fd = -1;
    std::string socket;
};

int openDestination(const Destination& to, std::string* error) {
    if (to.fd >= 0)
        return to.fd;
    if (!to.output.empty()) {
        const int fd = ::open(to.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            *error = "cannot open " + to.output + ": " + std::strerror(errno);
        return fd;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (to.socket.size() >= sizeof address.sun_path) {
        *error = "socket path too long: " + to.socket;
        return -1;
    }
    std::memcpy(address.sun_path, to.socket.c_str(), to.socket.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot connect to " + to.socket + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Holds the stream's end open until whoever started the tool closes its standard input.
void waitForStandardInputToEnd() {
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0 || errno == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv) {
    platform::cli::CommandLine line("mediasync", "Writes a media sync stream to a file, pipe or "
                                                 "socket, in chunks and with pauses.");
    auto& app = line.app();
    mediasync::MediaSyncSample sample;
    bool noHeader = false;
    bool noLast = false;
    int32_t errorCode = 0;
    std::string input;
    Destination to;
    size_t chunk = 0;
    int pauseMs = 0;
    bool keepOpen = false;
    app.add_option("--tracks", sample.tracks, "Track inserts in the sample stream");
    app.add_option("--playlists", sample.playlists, "Playlist inserts (the first ten tracks each)");
    app.add_flag("--reset", sample.resetSync, "The header announces a reset sync");
    app.add_flag("--no-header", noHeader, "Leave the header package out");
    app.add_flag("--no-last", noLast, "No package carries the last-package flag");
    auto* error = app.add_option("--error", errorCode, "End with an error package of CODE");
    app.add_option("--sync-library", sample.syncLibrary, "The library name the ids are given in");
    app.add_option("--input", input, "Send the bytes of FILE instead of a sample stream")
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
    auto* destinations = app.add_option_group("destination")->require_option(1);
    destinations->add_option("--output", to.output, "Write to the file or FIFO at PATH")
        ->type_name("PATH");
    destinations->add_option("--fd", to.fd, "Write to the inherited descriptor N")
        ->check(CLI::NonNegativeNumber);
    destinations->add_option("--socket", to.socket, "Connect to the Unix stream socket at PATH")
        ->type_name("PATH");
    app.add_option("--chunk", chunk, "Bytes per write (all at once by default)");
    app.add_option("--pause-ms", pauseMs, "Milliseconds between two writes")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--keep-open", keepOpen, "Keep the end open until standard input ends");
    line.parseOrExit(argc, argv);

    sample.header = !noHeader;
    sample.last = !noLast;
    if (error->count())
        sample.errorCode = errorCode;
    platform::Data stream;
    if (!input.empty()) {
        std::ifstream file(input, std::ios::binary);
        stream.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
        stream = mediasync::makeMediaSyncStream(mediasync::makeMediaSyncSamplePackages(sample));
    }

    ::signal(SIGPIPE, SIG_IGN);
    std::string why;
    const int fd = openDestination(to, &why);
    if (fd < 0) {
        std::cerr << "mediasync: " << why << "\n";
        return 1;
    }
    const mediasync::MediaSyncStreamWriter writer({chunk, std::chrono::milliseconds(pauseMs)});
    if (!writer.write(fd, stream, &why)) {
        std::cerr << "mediasync: cannot write the stream: " << why << "\n";
        return 1;
    }
    if (keepOpen)
        waitForStandardInputToEnd();
    ::close(fd);
    return 0;
}

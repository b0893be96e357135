/*
 * Reads the sockets handed to this process through the LISTEN_* environment variables and gives
 * them out by service name. The shared instance parses the environment once; take then claims
 * entries, and offer adds more. A claimed entry stays in the list with descriptor -1, and one
 * mutex covers claiming, adding and listing.
 */
#include "platform/tube/SocketActivation.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::tube {

static std::optional<long> parseNumber(const char* text) {
    if (!text || !*text)
        return std::nullopt;
    long v = 0;
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, v);
    // The whole text must be a number: "3x", "-1" and a value too large for long all give nothing.
    if (ec != std::errc() || p != end || v < 0)
        return std::nullopt;
    return v;
}

static std::vector<std::string> splitNames(const char* text) {
    std::vector<std::string> out;
    if (!text)
        return out;
    std::string s(text);
    size_t from = 0;
    while (true) {
        size_t colon = s.find(':', from);
        // Empty pieces are kept so positions still match descriptors: "a::b" gives "a", "" and
        // "b". For the last piece colon is npos, and substr stops at the end of the string.
        out.push_back(s.substr(from, colon - from));
        if (colon == std::string::npos)
            return out;
        from = colon + 1;
    }
}

std::vector<SocketActivation::Entry> SocketActivation::parse(const char* listenPid,
                                                             const char* listenFds,
                                                             const char* listenFdNames, long pid) {
    auto forPid = parseNumber(listenPid);
    auto count = parseNumber(listenFds);
    // A different pid means the variables were meant for another process, perhaps inherited from a
    // parent, so those descriptor numbers must not be touched here.
    if (!forPid || *forPid != pid || !count || *count > 1024)
        return {};
    std::vector<std::string> names = splitNames(listenFdNames);
    std::vector<Entry> out;
    for (long i = 0; i < *count; ++i) {
        // Three descriptors named "a::b" become "a", "unknown" and "b"; missing names are also
        // "unknown", and surplus names are ignored.
        std::string name = size_t(i) < names.size() && !names[size_t(i)].empty()
                               ? names[size_t(i)]
                               : std::string("unknown");
        out.push_back({name, kFirstFd + int(i)});
    }
    return out;
}

SocketActivation& SocketActivation::shared() {
    static SocketActivation* instance = new SocketActivation();
    return *instance;
}

// Our children must not inherit the sockets.
SocketActivation::SocketActivation()
    : entries_(parse(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"),
                     std::getenv("LISTEN_FDNAMES"), long(::getpid()))) {
    for (const Entry& e : entries_)
        ::fcntl(e.fd, F_SETFD, FD_CLOEXEC);
}

static bool isListeningSocket(int fd, int socketType) {
    int value = 0;
    socklen_t len = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &len) < 0 || !value)
        return false;
    len = sizeof(value);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) < 0 || value != socketType)
        return false;
    len = sizeof(value);
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &len) == 0 && value == AF_UNIX;
}

std::optional<FileDescriptor> SocketActivation::take(const std::string& serviceName, int socketType,
                                                     bool* claimedHere) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_) {
        // An entry of the wrong socket type is passed over but stays available, so a later take
        // with another type can still claim it.
        if (e.fd < 0 || e.name != serviceName || !isListeningSocket(e.fd, socketType))
            continue;
        FileDescriptor fd(e.fd);
        // Marks the entry claimed, so the next take of this name moves on to another entry or
        // finds none.
        e.fd = -1;
        if (claimedHere)
            *claimedHere = e.claimedHere;
        return fd;
    }
    return std::nullopt;
}

// The third field marks the entry as claimedHere, which take reports to whoever claims it.
void SocketActivation::offer(std::string serviceName, FileDescriptor socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shared descriptors cannot be released: the entry keeps its own copy.
    entries_.push_back({std::move(serviceName), socket.duplicate(), true});
}

// Lists unclaimed entries without testing their sockets, so a name can appear twice, and take may
// still find nothing for the wanted type.
std::vector<std::string> SocketActivation::availableNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        if (e.fd >= 0)
            out.push_back(e.name);
    return out;
}

} // namespace platform::tube

// A local client that sends crated large or unfinished frames on several connections at once
// and then holds them until it is killed. It runs as nobody when started as root and links
// nothing but the C++ library, so the daemon spends nothing on reading a large executable.
//
//   crated_frame_attacker <socket path> data|entries|partial <connections> <frame bytes>
//     data     a whole request carrying one data value of about that size
//     entries  a whole request carrying a dictionary of 7-byte keys and nulls of that size
//     partial  a request of that size less its last byte, never finished
//     trickle  a request of that size less its last 4 KiB, then one more byte on each
//              connection every <interval ms> (last argument); prints "cut <i>" for each
//              connection the daemon closed
// Prints "sent" once every connection has written what it could.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void u32(Bytes& b, uint32_t v) {
    for (int shift : {24, 16, 8, 0})
        b.push_back(uint8_t(v >> shift));
}

void key(Bytes& b, const std::string& k) {
    u32(b, uint32_t(k.size()));
    b.insert(b.end(), k.begin(), k.end());
}

// A Message frame expecting a reply: {"Command": 31 (no such command), name: value}.
Bytes frame(const std::string& name, const Bytes& value) {
    Bytes body{0x0B};
    u32(body, 2);
    key(body, "Command");
    body.push_back(0x04);
    for (int i = 0; i < 7; ++i)
        body.push_back(0);
    body.push_back(31);
    key(body, name);
    body.insert(body.end(), value.begin(), value.end());
    Bytes out;
    u32(out, uint32_t(20 + body.size()));
    out.insert(out.end(), {1, 1, 1, 0});
    out.insert(out.end(), 16, 0);
    out[4 + 4 + 7] = 1; // message id 1
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes dataValue(size_t bytes) {
    Bytes v{0x07};
    u32(v, uint32_t(bytes));
    v.resize(v.size() + bytes, 0x5A);
    return v;
}

Bytes entriesValue(size_t bytes) {
    const uint32_t count = uint32_t(bytes / 12);
    Bytes v{0x0B};
    u32(v, count);
    char k[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(k, sizeof k, "%07u", i % 10000000);
        key(v, k);
        v.push_back(0x00);
    }
    return v;
}

int connectTo(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// False once the daemon closed this one.
bool sendAll(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A byte an interval on each connection still open, from `at` on, until the frame is whole.
void trickle(const std::vector<int>& fds, const Bytes& f, size_t at, int intervalMs) {
    std::vector<bool> open(fds.size(), true);
    for (; at < f.size(); ++at) {
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        for (size_t i = 0; i < fds.size(); ++i)
            if (open[i] && !sendAll(fds[i], &f[at], 1)) {
                open[i] = false;
                std::printf("cut %zu\n", i);
                std::fflush(stdout);
            }
    }
}

bool becomeNobody() {
    if (::geteuid() != 0)
        return true;
    const uid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
           ::setresuid(nobody, nobody, nobody) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <socket> data|entries|partial|trickle <connections> <bytes> "
                     "[interval ms]\n",
                     argv[0]);
        return 2;
    }
    const std::string path = argv[1], mode = argv[2];
    const int connections = std::atoi(argv[3]);
    const size_t bytes = std::strtoull(argv[4], nullptr, 10);
    if (!becomeNobody()) {
        std::perror("cannot become nobody");
        return 1;
    }
    Bytes f = mode == "entries" ? frame("y", entriesValue(bytes)) : frame("x", dataValue(bytes));
    if (mode == "partial")
        f.pop_back();
    const size_t first = mode == "trickle" ? f.size() - 4096 : f.size();
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
        int fd = connectTo(path);
        if (fd < 0) {
            std::perror("connect");
            return 1;
        }
        fds.push_back(fd);
    }
    std::vector<std::thread> senders;
    for (int fd : fds)
        senders.emplace_back([fd, &f, first] { sendAll(fd, f.data(), first); });
    for (auto& s : senders)
        s.join();
    std::printf("sent\n");
    std::fflush(stdout);
    if (mode == "trickle")
        trickle(fds, f, first, argc == 6 ? std::atoi(argv[5]) : 2000);
    while (true)
        ::pause();
}

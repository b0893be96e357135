// Round trips of a small dictionary between two processes over tube, beside the same bytes
// ping-ponged over a bare Unix socket (the limit of this machine) and the same dictionary as
// a D-Bus method call through a private bus. Time per iteration is the round-trip latency;
// items_per_second the requests per second. The goal: a tube round trip costs at most 1.5
// times the bare socket's (vs_raw <= 1.5, as BM_TubeVsRawRoundTrip measures it; the first
// goal was 2), and D-Bus stays slower (dbus_vs_tube > 1). switches_per_op counts the context switches of every thread of the client and its
// server(s) per round trip, as perf stat -e context-switches would: the thread hops each
// request costs; cpu_us_per_op their CPU time per round trip, which a loaded machine does not
// inflate the way it does the latency. BM_TubeVsRawRoundTrip times tube and the bare socket
// in turn, batch by batch, so that their vs_raw (the median of the batches' ratios) moves
// less with the load than the ratio of the separate benchmarks. The servers are this program,
// run again:
//   tube_bench --serve tube SERVICE | --serve raw SOCKET-PATH | --serve dbus BUS-ADDRESS
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/tube/PidTable.h"
#include "platform/tube/Tube.h"
#include "platform/tube/WireFormat.h"
#include "tests/support/ServiceServer.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if TUBE_BENCH_DBUS
#include <systemd/sd-bus.h>
#endif

// Handed on to the servers, which learn the device root from the VELBIN_ROOT that World puts
// there.
extern char** environ;

namespace {

using namespace platform;

// The name the tube server is started with and the client connects to.
constexpr const char* kService = "com.velbin.bench.echo";
// Shared by both pipelined benchmarks, so their ratio compares the same number of requests in
// flight.
constexpr int kWindow = 16;

// The tube benchmarks build this anew for every call, so making the dictionary is part of their
// time.
Dictionary request() {
    return {
        {"op", "echo"}, {"id", int64_t(42)}, {"name", "com.velbin.bench.request"}, {"flag", true}};
}

// The bytes tube puts on the socket for that request.
Data requestFrame() {
    // The raw benchmarks encode this once and send it again and again, so they pay for moving the
    // bytes but not for encoding them.
    tube::wire::Header header{tube::wire::Kind::Message, tube::wire::kExpectsReply, 0, 1, 0};
    return tube::wire::encodeFrame(header, Value(request()))->bytes;
}

// Child::spawn waits for this line. Standard output is a pipe there and so fully buffered; without
// the flush the line would stay in the buffer and the parent would give up.
void ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

// ---- servers -------------------------------------------------------------------------

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte is held back, so the zeroed struct always leaves the path terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// Echoes whatever comes, as it comes, one client after another.
void echoClient(int c) {
    char buffer[65536];
    while (true) {
        // A read may return part of a frame or several at once. That does no harm, because the
        // client counts bytes and never relies on where a read ended. Zero means that the client
        // hung up.
        ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n <= 0 || !platform::writeAll(c, std::string_view(buffer, size_t(n))))
            return;
    }
}

// Serves one client until it hangs up and only then accepts the next, so each benchmark must close
// its socket before another can be answered. A failed set-up exits without the ready line, which
// the parent sees as a server that did not start.
[[noreturn]] void serveRaw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = addressOf(path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(fd, 4) < 0)
        std::exit(2);
    // Printed after listen(), so a client that connects as soon as it sees the line is queued and
    // not refused.
    ready();
    while (true) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            std::exit(2);
        echoClient(c);
        ::close(c);
    }
}

#if TUBE_BENCH_DBUS
constexpr const char* kBusName = "com.velbin.Bench";
constexpr const char* kBusPath = "/com/velbin/Bench";

// Copies the whole body of the call into the reply. Each step runs only if the one before it
// worked, and a negative result makes sd-bus answer with an error instead.
int echoMethod(sd_bus_message* m, void*, sd_bus_error*) {
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(m, &reply);
    if (r >= 0)
        r = sd_bus_message_copy(reply, m, 1);
    if (r >= 0)
        r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

// The signature has to match what appendRequest writes and dbusCall skips.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Echo", "a{sv}", "a{sv}", echoMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Returns a started connection that the caller must unref, or null with nothing left open. The
// bus-client setting has to come before the start, since it makes sd-bus greet the daemon and so
// obtain a name.
sd_bus* openBus(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

[[noreturn]] void serveDbus(const std::string& address) {
    sd_bus* bus = openBus(address);
    // The object is registered before the name is requested, and ready() comes last, so a client
    // can't reach the name before there is a method behind it.
    if (!bus || sd_bus_add_object_vtable(bus, nullptr, kBusPath, kBusName, kVtable, nullptr) < 0 ||
        sd_bus_request_name(bus, kBusName, 0) < 0)
        std::exit(2);
    ready();
    while (true) {
        // A positive result means that something was handled and more may be queued, so the loop
        // waits only after a 0.
        int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            std::exit(0);
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            std::exit(0);
    }
}
#endif

// ---- the benchmark's side ------------------------------------------------------------

// A child process, ended when this goes; its first line of output is kept.
class Child {
public:
    // Blocks until the child has printed its first line, which shows that it is up. Returns null
    // if it could not be started, closed its output or stayed silent too long. The first argument
    // must be a path, since PATH is not searched.
    static std::unique_ptr<Child> spawn(const std::vector<std::string>& argv) {
        int out[2];
        // Both ends are close-on-exec; the child keeps only the copy that dup2 puts on its
        // standard output.
        if (::pipe2(out, O_CLOEXEC) < 0)
            return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // posix_spawn wants pointers to mutable strings, so they point into this copy, which must
        // not change until the call is over.
        std::vector<std::string> args = argv;
        std::vector<char*> pointers;
        for (auto& a : args)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        pid_t pid = -1;
        int r = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now, so a child that dies early gives an end of file
        // at once instead of a wait for the timeout. A failed spawn is recorded as -1, which the
        // destructor leaves alone.
        auto child = std::unique_ptr<Child>(new Child(r == 0 ? pid : -1));
        child->firstLine_ = readLine(out[0]);
        ::close(out[0]);
        // Dropping the child here also ends and reaps one that runs but never printed a line.
        if (r != 0 || !child->firstLine_)
            return nullptr;
        return child;
    }
    // The guard is essential: kill() with -1 would signal every process this user may signal. The
    // wait reaps the child and returns only when it has gone, so whatever it used can be removed
    // afterwards.
    ~Child() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // May dereference without a test, because spawn hands out only children that printed a line.
    const std::string& firstLine() const { return *firstLine_; }
    pid_t pid() const { return pid_; }

private:
    explicit Child(pid_t pid) : pid_(pid) {}

    // Reads byte by byte up to the newline. The ten seconds apply to each byte and not to the
    // whole line. A timeout, an error or an end of file before the newline gives nothing.
    static std::optional<std::string> readLine(int fd) {
        std::string line;
        char c;
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(fd, &c, 1) == 1) {
            if (c == '\n')
                return line;
            line += c;
        }
        return std::nullopt;
    }

    pid_t pid_;
    std::optional<std::string> firstLine_;
};

// Context switches, voluntary and not, of every live thread of some processes, and the CPU
// time of all their threads: what a request costs the machine, whatever else runs on it.
class SwitchCount {
public:
    // Takes the starting values and adds this process to the list, so callers name only the
    // servers. Make it right before the loop, after connecting and the first trial call, or those
    // are counted too.
    explicit SwitchCount(std::vector<pid_t> pids) : pids_(std::move(pids)) {
        pids_.push_back(::getpid());
        start_ = total();
        cpuStart_ = cpuTicks();
        clockStart_ = std::chrono::steady_clock::now();
    }
    // Per operation since the start, and the microseconds each took.
    void report(benchmark::State& state, std::optional<double>* usPerOp = nullptr) const {
        // At least 1, so a loop that ended before its first iteration doesn't divide by zero.
        const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
        state.counters["switches_per_op"] = double(total() - start_) / n;
        // The kernel counts CPU time in clock ticks. At 100 ticks a second, 30 ticks over 1000
        // operations are 30 * 1e6 / 100 / 1000 = 300 microseconds each; since one tick is 10000
        // microseconds, short runs give coarse figures.
        state.counters["cpu_us_per_op"] =
            double(cpuTicks() - cpuStart_) * 1e6 / double(::sysconf(_SC_CLK_TCK)) / n;
        const std::chrono::duration<double, std::micro> elapsed =
            std::chrono::steady_clock::now() - clockStart_;
        if (usPerOp)
            *usPerOp = elapsed.count() / n;
    }

private:
    static uint64_t ofTask(const std::filesystem::path& status) {
        std::ifstream in(status);
        std::string line;
        uint64_t sum = 0;
        while (std::getline(in, line)) {
            // Matches both voluntary_ctxt_switches and nonvoluntary_ctxt_switches, since one name
            // ends in the other. A thread that has already gone has no file to read and adds 0.
            if (line.find("ctxt_switches:") == std::string::npos)
                continue;
            std::istringstream fields(line.substr(line.find(':') + 1));
            uint64_t n = 0;
            fields >> n;
            sum += n;
        }
        return sum;
    }
    // utime and stime, the 14th and 15th fields, after the command name in parentheses.
    static uint64_t cpuOf(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(in, line);
        // The command name may itself contain spaces and parentheses, so the fields are counted
        // from the last closing one.
        auto close = line.rfind(')');
        if (close == std::string::npos)
            return 0;
        // Skips the parenthesis and the space after it, so the first field read is the third of
        // the line, where the count below starts.
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        uint64_t utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::strtoull(field.c_str(), nullptr, 10);
            if (i == 15)
                stime = std::strtoull(field.c_str(), nullptr, 10);
        }
        return utime + stime;
    }
    // One file per process is enough here, as its times cover all the threads; the switches have
    // to be gathered thread by thread in total().
    uint64_t cpuTicks() const {
        uint64_t sum = 0;
        for (pid_t pid : pids_)
            sum += cpuOf(pid);
        return sum;
    }
    uint64_t total() const {
        uint64_t sum = 0;
        for (pid_t pid : pids_) {
            // Threads and processes can vanish during the walk. With an error code the walk just
            // ends there instead of throwing.
            std::error_code ec;
            std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ec);
            for (; !ec && tasks != std::filesystem::directory_iterator(); tasks.increment(ec))
                sum += ofTask(tasks->path() / "status");
        }
        return sum;
    }

    std::vector<pid_t> pids_;
    uint64_t start_ = 0;
    uint64_t cpuStart_ = 0;
    std::chrono::steady_clock::time_point clockStart_;
};

// Microseconds per operation of each benchmark, once it has run in this run.
std::optional<double> gRawRoundTripUs, gTubeRoundTripUs, gRawPipelinedUs;

// Leaves the counter out when either benchmark has not run, as when a filter picks only one. With
// 12 microseconds against 8 it shows 1.5.
void ratio(benchmark::State& state, const char* name, const std::optional<double>& us,
           const std::optional<double>& peerUs) {
    if (us && peerUs && *peerUs > 0)
        state.counters[name] = *us / *peerUs;
}

// Finds the running program whatever argv[0] or the working directory says, so the servers are the
// same build as the client.
std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The device root, sockets and servers of one run, made when first needed.
class World {
public:
    // Made on first use, so a process started with --serve, which never calls this, makes no
    // directory of its own.
    static World& get() {
        static World* w = new World;
        return *w;
    }
    // Call it once, after the last benchmark: the pointer in get() is not cleared, so get() must
    // not be used afterwards.
    static void end() { delete &get(); }

    const std::string& dir() const { return dir_; }
    // Keeps one server per kind for the whole run. The argument counts only when the server is
    // started; later calls return the running one whatever they pass. A failed start leaves the
    // slot empty, so the next call tries again.
    Child* server(const std::string& kind, const std::string& argument) {
        auto& slot = servers_[kind];
        if (!slot)
            slot = Child::spawn({selfPath(), "--serve", kind, argument});
        return slot.get();
    }
    // Stays null in a build without D-Bus.
    Child* bus() {
#if TUBE_BENCH_DBUS
        if (!bus_)
            bus_ = startBus();
#endif
        return bus_.get();
    }

private:
    World() {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the real name over the X's in place, so the string is the finished path
        // afterwards.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tube-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("tube_bench: mkdtemp");
            std::exit(1);
        }
        dir_ = pattern;
        // The directory, the environment variable and this process's own root are all set before
        // any server is started, so both ends look for the tube sockets in the same place.
        std::filesystem::create_directories(dir_ + "/root/private/var/run/tube");
        ::setenv("VELBIN_ROOT", (dir_ + "/root").c_str(), 1);
        setDeviceRoot(dir_ + "/root");
        // TUBE_BENCH_IMAGES=1: a process-image table for the root, as simkernel keeps, so that
        // the servers judge every frame by its sender's image (needs root).
        const char* images = std::getenv("TUBE_BENCH_IMAGES");
        if (images && std::strcmp(images, "1") == 0)
            if (auto table = platform::tube::PidTable::create(
                    platform::tube::PidTable::imagesPath()))
                images_ = *table;
    }
    // Held for as long as the World lives. Empty when no table was asked for or it could not be
    // made.
    std::shared_ptr<platform::tube::PidTable> images_;

public:
    // The order matters: first the servers, then the bus that the D-Bus one is connected to, and
    // last the directory that holds their sockets.
    ~World() {
        servers_.clear();
        bus_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

#if TUBE_BENCH_DBUS
    std::unique_ptr<Child> startBus() {
        std::string config = dir_ + "/bus.conf";
        // The stream is a temporary that closes at the end of the statement, so the whole file is
        // on disk before the daemon reads it. The policy lets any client own any name and send to
        // any other, as the echo server and its client need.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << dir_ << "/bus</listen><auth>EXTERNAL</auth>"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // Printing the address to descriptor 1 makes it the child's first line, where
        // BM_DbusRoundTrip picks it up. With --nofork the process id remains the daemon's own, so
        // it can be measured and ended.
        return Child::spawn(
            {TUBE_BENCH_DBUS_DAEMON, "--config-file=" + config, "--nofork", "--print-address=1"});
    }
#endif

    std::string dir_;
    std::map<std::string, std::unique_ptr<Child>> servers_;
    std::unique_ptr<Child> bus_;
};

// Returns a connection that has already made one round trip, so connecting is not part of what the
// callers time. On null the state already carries the error and the caller just returns.
std::shared_ptr<tube::Connection> tubeClient(benchmark::State& state) {
    if (!World::get().server("tube", kService)) {
        state.SkipWithError("the tube server did not start");
        return nullptr;
    }
    auto c = tube::Connection::create(kService, dispatch::Queue::serial("bench.client"));
    // Replies come back through the sending calls; events that arrive here are ignored.
    c->setEventHandler([](const tube::Event&) {});
    c->resume();
    if (!c->sendWithReplySync(request()).isMessage()) {
        state.SkipWithError("the tube server does not answer");
        return nullptr;
    }
    return c;
}

// Of a server the benchmark has already started.
pid_t serverPid(const std::string& kind) {
    // The empty argument goes unused because the server already exists; calling this earlier would
    // start one with it.
    Child* child = World::get().server(kind, "");
    return child ? child->pid() : 0;
}

void BM_TubeRoundTrip(benchmark::State& state) {
    auto c = tubeClient(state);
    if (!c)
        return;
    SwitchCount switches({serverPid("tube")});
    for (auto _ : state) {
        // The thread sleeps until the reply is there, so one iteration is one full round trip.
        tube::Event e = c->sendWithReplySync(request());
        if (!e.isMessage()) {
            state.SkipWithError(e.description().c_str());
            break;
        }
        benchmark::DoNotOptimize(e.message().body().size());
    }
    // Has to come before ratio(), because it stores the time that ratio() reads.
    switches.report(state, &gTubeRoundTripUs);
    ratio(state, "vs_raw", gTubeRoundTripUs, gRawRoundTripUs);
    state.SetItemsProcessed(int64_t(state.iterations()));
    c->cancel();
}

// Up to kWindow requests in flight.
void BM_TubePipelined(benchmark::State& state) {
    auto c = tubeClient(state);
    if (!c)
        return;
    // Shared with the reply handlers, so the semaphore lives until the last of them has gone.
    auto slots = std::make_shared<dispatch::Semaphore>(kWindow);
    auto queue = dispatch::Queue::serial("bench.replies");
    SwitchCount switches({serverPid("tube")});
    std::optional<double> us;
    for (auto _ : state) {
        // The first 16 requests go straight out; the 17th waits until a reply frees a slot.
        // Replies are handled on a queue of their own, so they can free one while this thread is
        // blocked here.
        slots->wait();
        c->sendWithReply(request(), queue, [slots](const tube::Event&) { slots->signal(); });
    }
    // Taking all 16 slots back means that every reply has arrived, so the figures cover complete
    // round trips only.
    for (int i = 0; i < kWindow; ++i)
        slots->wait();
    switches.report(state, &us);
    ratio(state, "vs_raw", us, gRawPipelinedUs);
    state.SetItemsProcessed(int64_t(state.iterations()));
    c->cancel();
}

// Returns a connected socket that the caller must close, or -1 with the error already set on the
// state.
int rawClient(benchmark::State& state) {
    std::string path = World::get().dir() + "/raw.sock";
    if (!World::get().server("raw", path)) {
        state.SkipWithError("the raw server did not start");
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = addressOf(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        state.SkipWithError("cannot connect to the raw server");
        ::close(fd);
        return -1;
    }
    return fd;
}

void BM_RawSocketRoundTrip(benchmark::State& state) {
    int fd = rawClient(state);
    if (fd < 0)
        return;
    Data frame = requestFrame();
    // The server sends back exactly the bytes it got, so the reply has the size of the frame.
    Data back(frame.size());
    SwitchCount switches({serverPid("raw")});
    for (auto _ : state)
        if (!writeAll(fd, frame) || !readExactly(fd, back.data(), back.size())) {
            state.SkipWithError("the raw server went away");
            break;
        }
    switches.report(state, &gRawRoundTripUs);
    state.SetItemsProcessed(int64_t(state.iterations()));
    ::close(fd);
}

void BM_RawSocketPipelined(benchmark::State& state) {
    int fd = rawClient(state);
    if (fd < 0)
        return;
    Data frame = requestFrame();
    Data back(frame.size());
    int inFlight = 0;
    bool ok = true;
    SwitchCount switches({serverPid("raw")});
    for (auto _ : state) {
        // With the window full, one reply is read before the next frame is sent: the 17th
        // iteration first reads the answer to the 1st. After a failure the loop goes on counting
        // but does no more I/O, and the error is set after it.
        if (inFlight == kWindow) {
            ok = ok && readExactly(fd, back.data(), back.size());
            --inFlight;
        }
        ok = ok && writeAll(fd, frame);
        ++inFlight;
    }
    // Reads the replies still under way, at most 16, before the time is taken.
    for (; inFlight > 0; --inFlight)
        ok = ok && readExactly(fd, back.data(), back.size());
    if (!ok)
        state.SkipWithError("the raw server went away");
    switches.report(state, &gRawPipelinedUs);
    state.SetItemsProcessed(int64_t(state.iterations()));
    ::close(fd);
}

// A tube round trip against the bare socket's, the two taking turns batch by batch so that
// the machine's load falls on both alike: the median of the per-batch ratios, tube over raw.
// TUBE_BENCH_REPETITIONS batches (at least five) of TUBE_BENCH_BATCH round trips each.
void BM_TubeVsRawRoundTrip(benchmark::State& state) {
    auto c = tubeClient(state);
    // Stays -1 when there is no tube client either, so one test covers both failures.
    int fd = c ? rawClient(state) : -1;
    if (fd < 0)
        return;
    const size_t repetitions =
        std::max<size_t>(5, benchsupport::envSize("TUBE_BENCH_REPETITIONS", 11));
    const size_t batch = std::max<size_t>(1, benchsupport::envSize("TUBE_BENCH_BATCH", 2000));
    Data frame = requestFrame();
    Data back(frame.size());
    // Each batch stops at its first failed trip and returns false.
    auto tubeBatch = [&] {
        return benchsupport::timed([&] {
            for (size_t i = 0; i < batch; ++i)
                if (!c->sendWithReplySync(request()).isMessage())
                    return false;
            return true;
        });
    };
    auto rawBatch = [&] {
        return benchsupport::timed([&] {
            for (size_t i = 0; i < batch; ++i)
                if (!writeAll(fd, frame) || !readExactly(fd, back.data(), back.size()))
                    return false;
            return true;
        });
    };
    double tubeSeconds = 0, rawSeconds = 0;
    std::optional<benchsupport::RatioSpread> spread;
    for (auto _ : state)
        spread = benchsupport::interleaved(repetitions, tubeBatch, rawBatch,
                                           [&](double tube, double raw) {
                                               tubeSeconds += tube;
                                               rawSeconds += raw;
                                               return tube / raw;
                                           });
    ::close(fd);
    c->cancel();
    if (!spread) {
        state.SkipWithError("a round trip failed");
        return;
    }
    // With the defaults this is 11 * 2000 = 22000 trips, so 0.22 seconds of tube time in all make
    // 10 microseconds each.
    const double trips = double(repetitions * batch);
    state.counters["tube_us"] = tubeSeconds * 1e6 / trips;
    state.counters["raw_us"] = rawSeconds * 1e6 / trips;
    // The median of the batches' ratios, which need not equal tube_us / raw_us: one disturbed
    // batch shifts the averages but hardly the median.
    state.counters["vs_raw"] = spread->median;
    state.counters["vs_raw_min"] = spread->min;
    state.counters["vs_raw_max"] = spread->max;
    benchsupport::printSpread("tube round trip vs_raw", *spread);
}

#if TUBE_BENCH_DBUS
// The request as a{sv}, key for key.
int appendRequest(sd_bus_message* m) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    // Writes one dictionary entry: a key and a variant holding the value. The first failure stays
    // in r and turns every later step into nothing. sd-bus takes a pointer to a number but the
    // string itself, hence the auto parameter.
    auto entry = [&](const char* key, char type, const char* contents, auto value) {
        if (r >= 0)
            r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0)
            r = sd_bus_message_append_basic(m, 's', key);
        if (r >= 0)
            r = sd_bus_message_open_container(m, 'v', contents);
        if (r >= 0)
            r = sd_bus_message_append_basic(m, type, value);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    };
    int64_t id = 42;
    // An int and not a bool, because sd-bus reads a boolean through a pointer to int.
    int flag = 1;
    entry("flag", 'b', "b", &flag);
    entry("id", 'x', "x", &id);
    entry("name", 's', "s", "com.velbin.bench.request");
    entry("op", 's', "s", "echo");
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

// Makes one call and returns a negative errno value on failure. Everything is released on every
// path, since the unref functions accept null.
int dbusCall(sd_bus* bus) {
    sd_bus_message* m = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_message_new_method_call(bus, &m, kBusName, kBusPath, kBusName, "Echo");
    if (r >= 0)
        r = appendRequest(m);
    // A timeout of 0 means the library's default.
    if (r >= 0)
        r = sd_bus_call(bus, m, 0, &error, &reply);
    // Walks through the whole reply, and fails if its type is not the one the request had.
    if (r >= 0)
        r = sd_bus_message_skip(reply, "a{sv}");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(m);
    return r;
}

void BM_DbusRoundTrip(benchmark::State& state) {
    Child* daemon = World::get().bus();
    if (!daemon) {
        state.SkipWithError("the private dbus-daemon did not start");
        return;
    }
    const std::string address = daemon->firstLine();
    // The server is started before this side connects, and the trial call then keeps the
    // connection's set-up out of the loop.
    sd_bus* bus = World::get().server("dbus", address) ? openBus(address) : nullptr;
    if (!bus || dbusCall(bus) < 0) {
        state.SkipWithError("the D-Bus server does not answer");
        if (bus)
            sd_bus_unref(bus);
        return;
    }
    // Every message passes through the daemon, so its switches and CPU time count beside those of
    // the server and this process.
    SwitchCount switches({serverPid("dbus"), daemon->pid()});
    std::optional<double> us;
    for (auto _ : state)
        if (int r = dbusCall(bus); r < 0) {
            state.SkipWithError(std::strerror(-r));
            break;
        }
    switches.report(state, &us);
    ratio(state, "vs_raw", us, gRawRoundTripUs);
    ratio(state, "dbus_vs_tube", us, gTubeRoundTripUs);
    state.SetItemsProcessed(int64_t(state.iterations()));
    sd_bus_unref(bus);
}
#endif

} // namespace

// The order of these lines matters, because a ratio needs its peer's time from earlier in the same
// run: raw before tube, both before D-Bus, and raw pipelined before tube pipelined. Real time is
// used because the client mostly sleeps while the other process works, which its own CPU time
// would not show.
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime();
BENCHMARK(BM_TubeRoundTrip)->UseRealTime();
#if TUBE_BENCH_DBUS
BENCHMARK(BM_DbusRoundTrip)->UseRealTime();
#endif
// One iteration only, as the repetitions are inside it: the averages divide by the trips of a
// single pass, so more iterations would inflate them.
BENCHMARK(BM_TubeVsRawRoundTrip)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RawSocketPipelined)->UseRealTime();
BENCHMARK(BM_TubePipelined)->UseRealTime();

int main(int argc, char** argv) {
    // Comes before the benchmark library sees the arguments, since a server process must run no
    // benchmarks. An unknown kind falls through to exit code 2.
    if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) {
        std::string kind = argv[2];
        if (kind == "tube")
            testsupport::serveService(argv[3], nullptr, testsupport::echoMessages, ready);
        if (kind == "raw")
            serveRaw(argv[3]);
#if TUBE_BENCH_DBUS
        if (kind == "dbus")
            serveDbus(argv[3]);
#endif
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // SIGPIPE is ignored by now, so writing to a server that has died returns an error that a
    // benchmark can report, instead of ending the program.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Nothing else deletes the World, so without this call the servers and the temporary directory
    // would outlive the run.
    World::end();
    return 0;
}

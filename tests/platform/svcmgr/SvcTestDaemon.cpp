// A tiny daemon for svcmgr's process tests: it serves a line protocol on the sockets svcmgr
// hands over, reports what it was started with, and can register an activity, check in for
// an event stream, crash, end when idle, or run as a task that ends with a status (once a
// file appears), as its environment asks.
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/EventStream.h"
#include "platform/svcmgr/Persona.h"
#include "platform/svcmgr/Reboot.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace svcmgr = platform::svcmgr;
using platform::Clock;
using platform::Dictionary;

static void say(const std::string& line) {
    std::string out = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, out.data(), out.size());
}

static std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct Listener {
    int fd;
    std::string name;
};

static std::vector<Listener> handedOver() {
    std::vector<Listener> out;
    if (env("LISTEN_PID") != std::to_string(::getpid()))
        return out;
    const int n = std::atoi(env("LISTEN_FDS").c_str());
    std::string names = env("LISTEN_FDNAMES");
    for (int i = 0; i < n; ++i) {
        auto colon = names.find(':');
        out.push_back({3 + i, names.substr(0, colon)});
        names = colon == std::string::npos ? "" : names.substr(colon + 1);
    }
    return out;
}

static std::string answer(const std::string& request, const std::string& via) {
    auto space = request.find(' ');
    const std::string verb = request.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : request.substr(space + 1);
    if (verb == "echo")
        return arg;
    if (verb == "env")
        return env(arg.c_str());
    if (verb == "via")
        return via;
    if (verb == "pid")
        return std::to_string(::getpid());
    if (verb == "listen")
        return env("LISTEN_FDS") + " " + env("LISTEN_FDNAMES") + " " +
               (env("LISTEN_PID") == std::to_string(::getpid()) ? "mine" : "not-mine");
    if (verb == "persona")
        return std::to_string(svcmgr::createPersona(uid_t(std::atoi(arg.c_str()))));
    if (verb == "unpersona")
        return std::to_string(svcmgr::destroyPersona(uid_t(std::atoi(arg.c_str()))));
    if (verb == "reboot")
        return std::to_string(svcmgr::requestUserspaceReboot(svcmgr::kRebootUserspace));
    if (verb == "crash")
        std::abort();
    return "?";
}

static void registerActivity(const std::shared_ptr<platform::dispatch::Queue>& queue) {
    const std::string name = env("SVCTEST_ACTIVITY");
    if (name.empty())
        return;
    const double interval = std::atof(env("SVCTEST_ACTIVITY_INTERVAL").c_str());
    svcmgr::registerActivity(
        name, svcmgr::kActivityCheckIn, queue, [name, interval](svcmgr::Activity& a) {
            if (a.state() == svcmgr::ActivityState::CheckIn) {
                Dictionary kept = a.copyCriteria();
                say("activity " + name + " check-in " + (kept.empty() ? "new" : "kept"));
                if (!kept.empty())
                    return;
                Dictionary criteria{
                    {svcmgr::kActivityInterval, interval},
                    {svcmgr::kActivityRepeating, true},
                    {svcmgr::kActivityPriority, svcmgr::kActivityPriorityMaintenance}};
                if (env("SVCTEST_ACTIVITY_ON_CHARGER") == "1")
                    criteria[svcmgr::kActivityAllowBattery] = false;
                a.setCriteria(criteria);
                return;
            }
            const bool defer = a.shouldDefer();
            say("activity " + name + " run" + (defer ? " defer" : ""));
            a.setState(defer ? svcmgr::ActivityState::Defer : svcmgr::ActivityState::Done);
        });
}

static void checkInStream(const std::shared_ptr<platform::dispatch::Queue>& queue) {
    const std::string stream = env("SVCTEST_STREAM");
    if (stream.empty())
        return;
    svcmgr::setEventStreamHandler(stream, queue, [stream](const Dictionary& event) {
        auto text = [&](const char* key) {
            auto it = event.find(key);
            return it == event.end() ? std::string("-") : it->second.description();
        };
        say("event " + stream + " " + text(svcmgr::kEventNameKey) + " " +
            text(svcmgr::kEventNotificationKey) + " " + text(svcmgr::kEventUserInfoKey));
    });
}

// Serves one line per connection read and answered, until the peer closes.
static bool serveClient(int fd, const std::string& via) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    std::string request(buffer, size_t(n));
    while (!request.empty() && (request.back() == '\n' || request.back() == '\r'))
        request.pop_back();
    std::string reply = answer(request, via) + "\n";
    return ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) == ssize_t(reply.size());
}

static void serve(const std::vector<Listener>& listeners) {
    std::map<int, std::string> clients; // fd -> the socket it came in on
    const double idleSeconds = std::atof(env("VELBIN_IDLE_EXIT_SECONDS").c_str());
    const auto idle = Clock::scaled(
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(idleSeconds)));
    auto idleSince = Clock::now();
    for (;;) {
        std::vector<pollfd> fds;
        for (const auto& l : listeners)
            fds.push_back({l.fd, POLLIN, 0});
        for (const auto& [fd, via] : clients)
            fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 5);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (i < listeners.size()) {
                int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    clients[c] = listeners[i].name;
            } else if (!serveClient(fds[i].fd, clients[fds[i].fd])) {
                ::close(fds[i].fd);
                clients.erase(fds[i].fd);
            }
        }
        if (!clients.empty())
            idleSince = Clock::now();
        if (idleSeconds > 0 && Clock::now() - idleSince >= idle) {
            say("idle exit");
            std::exit(0);
        }
    }
}

// Ends with SVCTEST_EXIT once the file SVCTEST_WAIT_FOR names exists (at once without one).
[[noreturn]] static void runAsTask() {
    const std::string file = env("SVCTEST_WAIT_FOR");
    while (!file.empty() && ::access(file.c_str(), F_OK) != 0)
        ::usleep(5000);
    say("task exit " + env("SVCTEST_EXIT"));
    std::exit(std::atoi(env("SVCTEST_EXIT").c_str()));
}

int main() {
    say("start listen=" + env("LISTEN_FDS") + " names=" + env("LISTEN_FDNAMES"));
    if (env("SVCTEST_CRASH") == "1")
        std::abort();
    if (!env("SVCTEST_EXIT").empty())
        runAsTask();
    auto queue = platform::dispatch::Queue::serial("com.velbin.svctest");
    registerActivity(queue);
    checkInStream(queue);
    serve(handedOver());
}

// switch_client: a stakeholder of "com.velbin.mobile.lockvaultd.UserManager.tube" running a
// script of calls, one line printed per call ("register: 0", the reply's POSIX code) and per
// call the server makes on it ("event: willSwitchToUser").
//   switch_client [--bubble-daemon] [--hold-ready] COMMAND ...
//     register | critical | bubblepop | terminate | resume | quota | switch-login
//     sync NAME | add-task UUID | remove-task UUID | switch UID
//     unregister STATUS            (no reply)
//     tasks                        prints "tasks: N"
//     fetch-services UID           (bubble daemon) prints "fetch-services: N"
//     wait EVENT                   until the server has called EVENT (at most 30 s)
//   A command ending in "@other" names a pid that is not the caller's.
// Exits 2 when a call gets no reply or a wait runs out.
#include "keybag/syncbubble/FRFrothd.h"
#include "keybag/syncbubble/FRLockvaultd.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/RemoteObjectProxy.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;
namespace rdsel = lockvaultd::rdsel;

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
std::map<std::string, int> gEvents;
bool gHoldReady = false;

void say(const std::string& line) {
    std::lock_guard lock(gMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void event(const std::string& name) {
    say("event: " + name);
    std::lock_guard lock(gMutex);
    ++gEvents[name];
    gChanged.notify_all();
}

bool waitFor(const std::string& name) {
    std::unique_lock lock(gMutex);
    return gChanged.wait_for(lock, std::chrono::seconds(30), [&] { return gEvents[name] > 0; });
}

std::shared_ptr<tube::ExportedObject> clientObject(bool bubbleDaemon) {
    using tube::ReplyCallback;
    std::map<std::string, tube::ExportedObject::Handler> h;
    if (bubbleDaemon) {
        h[std::string(lockvaultd::FRFrothdProtocol::BubbleShouldPop::selector)] =
            [](const Array&, ReplyCallback) { event("bubbleShouldPop"); };
        return std::make_shared<tube::ExportedObject>(std::move(h));
    }
    h[rdsel::kWillSwitchToUser] = [](const Array&, ReplyCallback r) {
        event("willSwitchToUser");
        r({});
    };
    h[rdsel::kReadyToSwitchToUser] = [](const Array&, ReplyCallback r) {
        event("readyToSwitchToUser");
        if (!gHoldReady)
            r({});
    };
    for (const char* oneWay : {rdsel::kUserSwitchTaskListDidUpdate, rdsel::kBubbleDidPop})
        h[oneWay] = [oneWay](const Array&, ReplyCallback) { event(oneWay); };
    h[rdsel::kUploadContent] = [](const Array&, ReplyCallback r) {
        event("uploadContent");
        r({});
    };
    return std::make_shared<tube::ExportedObject>(std::move(h));
}

// The reply, or none when the call failed or nothing came.
std::optional<Array> call(tube::Connection& connection, const char* selector, Array args) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Array> reply;
        bool finished = false;
    };
    auto wait = std::make_shared<Wait>();
    auto finish = [wait](std::optional<Array> reply) {
        std::lock_guard lock(wait->mutex);
        if (wait->finished)
            return;
        wait->reply = std::move(reply);
        wait->finished = true;
        wait->done.notify_all();
    };
    auto proxy = connection.remoteObjectProxyWithErrorHandler([finish](const Error& e) {
        say("call-failed: " + e.description());
        finish(std::nullopt);
    });
    proxy->invoke(selector, std::move(args), [finish](const Array& reply) { finish(reply); });
    std::unique_lock lock(wait->mutex);
    wait->done.wait_for(lock, std::chrono::seconds(30), [&] { return wait->finished; });
    return wait->reply;
}

int errorCode(const Array& reply) {
    if (reply.empty())
        return 0;
    auto error = tube::errorFromValue(reply.back());
    return error ? int(error->code()) : 0;
}

Dictionary task(const std::string& uuid) {
    return {{"UserSwitchTaskUUID", uuid}, {"UserSwitchTaskName", "switch_client " + uuid}};
}

struct Step {
    std::string command;
    std::string argument;
    int64_t pid;
};

// The selector and arguments of a command with a plain error reply; none for the others.
std::optional<std::pair<const char*, Array>> errorCall(const Step& s) {
    Value pid(s.pid);
    const std::map<std::string, std::pair<const char*, Array>> calls = {
        {"register", {rdsel::kRegisterUserSwitchStakeholder, {pid}}},
        {"critical", {rdsel::kRegisterCriticalStakeholder, {pid}}},
        {"bubblepop", {rdsel::kRegisterBubblePopStakeholder, {pid}}},
        {"terminate", {rdsel::kTerminateSyncBubble, {pid}}},
        {"resume", {rdsel::kResumeSyncBubble, {pid}}},
        {"quota", {rdsel::kSuspendUserQuota, {pid}}},
        {"switch-login", {rdsel::kSwitchToLoginUser, {pid}}},
        {"sync", {rdsel::kRegisterSyncStakeholder, {pid, Value(s.argument)}}},
        {"add-task", {rdsel::kAddBlockingTaskWithReply, {Value(task(s.argument)), pid}}},
        {"remove-task", {rdsel::kRemoveBlockingTaskWithReply, {Value(task(s.argument)), pid}}},
        {"switch",
         {rdsel::kSwitchToUser,
          {Value(Dictionary{{"QLVUserSessionID", std::strtoll(s.argument.c_str(), nullptr, 0)}}),
           Value(), Value(), pid}}},
    };
    auto it = calls.find(s.command);
    if (it == calls.end())
        return std::nullopt;
    return it->second;
}

bool takesArgument(const std::string& command) {
    for (const char* c :
         {"sync", "add-task", "remove-task", "switch", "unregister", "fetch-services", "wait"}) {
        if (command == c)
            return true;
    }
    return false;
}

// False when the script cannot go on.
bool run(tube::Connection& connection, const Step& s) {
    if (s.command == "wait") {
        if (waitFor(s.argument))
            return true;
        say("wait-failed: " + s.argument);
        return false;
    }
    if (s.command == "unregister") {
        auto proxy = connection.remoteObjectProxyWithErrorHandler([](const Error&) {});
        proxy->invoke(rdsel::kUnregisterStakeholder,
                      {Value(s.pid), Value(std::strtoll(s.argument.c_str(), nullptr, 0)), Value()},
                      [](const Array&) {});
        return true;
    }
    std::optional<Array> reply;
    if (auto c = errorCall(s)) {
        reply = call(connection, c->first, c->second);
        if (reply)
            say(s.command + ": " + std::to_string(errorCode(*reply)));
    } else if (s.command == "tasks") {
        reply = call(connection, rdsel::kFetchBlockingTasks, {});
        if (reply)
            say("tasks: " + std::to_string(reply->empty() ? 0 : (*reply)[0].count()));
    } else if (s.command == "fetch-services") {
        reply =
            call(connection,
                 std::string(lockvaultd::FRLockvaultdProtocol::FetchBootstrapServiceNames::selector)
                     .c_str(),
                 {Value(s.pid), Value(std::strtoll(s.argument.c_str(), nullptr, 0))});
        if (reply)
            say("fetch-services: " + std::to_string(reply->empty() ? 0 : (*reply)[0].count()));
    } else {
        say("bad command: " + s.command);
        return false;
    }
    return reply.has_value();
}

} // namespace

int main(int argc, char** argv) {
    bool bubbleDaemon = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        bubbleDaemon |= std::strcmp(argv[i], "--bubble-daemon") == 0;
        gHoldReady |= std::strcmp(argv[i], "--hold-ready") == 0;
    }
    std::vector<Step> steps;
    for (; i < argc; ++i) {
        std::string command = argv[i];
        int64_t pid = ::getpid();
        if (size_t at = command.find("@other"); at != std::string::npos) {
            command.erase(at);
            pid += 100000;
        }
        std::string argument;
        if (takesArgument(command) && i + 1 < argc)
            argument = argv[++i];
        steps.push_back({command, argument, pid});
    }
    auto connection = tube::Connection::create(lockvaultd::kRDServiceName);
    connection->setEventHandler([](const tube::Event&) {});
    connection->setRemoteObjectInterface(bubbleDaemon ? lockvaultd::FRLockvaultdInterface()
                                                      : lockvaultd::RDServerInterface());
    connection->setExportedInterface(bubbleDaemon ? lockvaultd::FRFrothdInterface()
                                                  : lockvaultd::RDClientInterface());
    connection->setExportedObject(clientObject(bubbleDaemon));
    connection->resume();
    for (const Step& step : steps) {
        if (!run(*connection, step))
            return 2;
    }
    return 0;
}

// tetherprivate: the private test tool. It connects to the daemon's private service, answers
// every privilege question with yes and the paired-sync announcement with success, and prints
// what the daemon asks of it. Runs until SIGTERM.
//
//   tetherprivate                                   serve
//   tetherprivate inject SUBSERVICE TYPE [TEXT...]  inject one payload per TEXT, all at once
//                                                   ("userinfo" and "complication" wrap TEXT
//                                                   as user info); then serve
//   tetherprivate file SUBSERVICE PATH [TOKEN]      inject PATH as a "file", with a token of
//                                                   its own unless given one
//   tetherprivate swapped SUBSERVICE PATH TARGET    a token for PATH, then PATH replaced by a
//                                                   link to TARGET before the injection
//   tetherprivate exec SUBSERVICE PROGRAM ARGS...   inject, then become PROGRAM at once
#include "platform/cli/CommandLine.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/sandboxtoken/SandboxExtension.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tetherlink/TQTUBEProtocols.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Row.h"
#include "platform/tube/Service.h"
#include "platform/tube/ServiceSocket.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using Client = platform::tetherlink::TQTUBEPrivateManagerClientProtocol;
using Daemon = platform::tetherlink::TQTUBEPrivateManagerDaemonProtocol;

namespace {

void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::optional<Data> payloadData(const std::string& type, const std::string& text) {
    if (type == "userinfo" || type == "complication") {
        auto data = tetherlink::TQDataFromUserInfo(Dictionary{{"text", text}});
        return data ? std::optional(*data) : std::nullopt;
    }
    return Data(text.begin(), text.end());
}

void inject(const std::shared_ptr<tube::Connection>& connection, const std::string& subService,
            const std::string& type, std::optional<Data> data, std::optional<std::string> resource,
            std::optional<std::string> token) {
    tube::Proxy<Daemon>(connection).call<Daemon::FakeIncomingPayload>(
        subService, type, data, resource, token,
        [type](tube::MaybeError error) {
            line("injected " + type + " error=" + (error ? std::to_string(error->code()) : "none"));
        },
        [type](const Error& error) { line("injected " + type + " failed=" + std::to_string(error.code())); });
}

struct Mode {
    const char* name;
    const char* summary;
    const char* operands;
    int least;
    int most; // -1: any number
};

constexpr Mode kModes[] = {
    {"inject", "Inject one payload per TEXT, all at once, then serve", "SUBSERVICE TYPE [TEXT...]",
     2, -1},
    {"file", "Inject PATH as a file, with a token of its own unless given one",
     "SUBSERVICE PATH [TOKEN]", 2, 3},
    {"swapped", "A token for PATH, then PATH replaced by a link to TARGET before the injection",
     "SUBSERVICE PATH TARGET", 3, 3},
    {"exec", "Inject, then become PROGRAM at once", "SUBSERVICE PROGRAM [ARGS...]", 2, -1},
};

// The mode and its operands as one list ("serve" when none was named).
std::vector<std::string> parseCommandLine(int argc, char** argv) {
    platform::cli::CommandLine line("tetherprivate",
                                    "The private test tool of the Tetherlink daemon; "
                                    "serves until SIGTERM.");
    line.takesDeviceRoot();
    std::vector<std::vector<std::string>> operands(std::size(kModes));
    for (size_t i = 0; i < std::size(kModes); ++i) {
        const Mode& mode = kModes[i];
        line.app()
            .add_subcommand(mode.name, mode.summary)
            ->add_option(mode.operands, operands[i])
            ->required()
            ->expected(mode.least, mode.most);
    }
    line.parseOrExit(argc, argv);
    for (size_t i = 0; i < std::size(kModes); ++i) {
        if (!line.app().got_subcommand(kModes[i].name))
            continue;
        std::vector<std::string> args{kModes[i].name};
        args.insert(args.end(), operands[i].begin(), operands[i].end());
        return args;
    }
    return {"serve"};
}

// With no socket, the connection would only be invalidated later; say so at once.
bool serviceIsThere() {
    const std::string path = tube::ServiceSocket::pathFor(tetherlink::kTQPrivateServiceName);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        return true;
    std::fprintf(stderr,
                 "tetherprivate: nothing serves %s on this device (no socket at %s); is it up?\n",
                 tetherlink::kTQPrivateServiceName, path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = parseCommandLine(argc, argv);
    const std::string mode = args[0];
    if (!serviceIsThere())
        return 1;
    auto connection = tube::Connection::create(tetherlink::kTQPrivateServiceName, dispatch::mainQueue());
    tube::service<Client>(
        tube::row<Client::Ping>(nullptr, tube::RunOn::connection(),
                                [](const tube::Caller&, std::string bundleID) { line("ping " + bundleID); }),
        tube::row<Client::IsPrivileged>(nullptr, tube::RunOn::connection(),
                                        [](const tube::Caller&, std::string bundleID, auto reply) {
                                            line("privileged? " + bundleID);
                                            reply(true, std::nullopt);
                                        }),
        tube::row<Client::TwinstartStarted>(nullptr, tube::RunOn::connection(), [](const tube::Caller&, auto reply) {
            line("twinstart");
            reply(std::nullopt);
        }))
        .exportOn(*connection);
    connection->setRemoteObjectInterface(tube::interfaceOf<Daemon>());
    connection->setInvalidationHandler([] {
        line("invalidated");
        std::_Exit(3);
    });
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    if (mode == "inject" && args.size() >= 3) {
        for (size_t i = 3; i < args.size(); ++i)
            inject(connection, args[1], args[2], payloadData(args[2], args[i]), std::nullopt, std::nullopt);
    } else if ((mode == "file" || mode == "swapped") && args.size() >= 3) {
        auto issued = sandboxtoken::SandboxExtension::issueFileToken(args[2]);
        std::string token = args.size() >= 4 && mode == "file" ? args[3] : (issued ? *issued : std::string());
        if (mode == "swapped" && args.size() >= 4) {
            ::unlink(args[2].c_str());
            if (::symlink(args[3].c_str(), args[2].c_str()) != 0)
                line("could not plant the link");
        }
        inject(connection, args[1], "file", std::nullopt, args[2], token);
    } else if (mode == "exec" && args.size() >= 3) {
        inject(connection, args[1], "appcontext", Data{'x'}, std::nullopt, std::nullopt);
        line("exec " + args[2]);
        std::vector<char*> next;
        for (size_t i = 2; i < args.size(); ++i)
            next.push_back(const_cast<char*>(args[i].c_str()));
        next.push_back(nullptr);
        ::execv(next[0], next.data());
        line("exec failed");
        return 1;
    } else {
        // Any message makes the connection; the daemon asks its questions on it.
        connection->send(Dictionary{{"hello", true}});
    }
    line("connected");
    dispatch::runMain();
}

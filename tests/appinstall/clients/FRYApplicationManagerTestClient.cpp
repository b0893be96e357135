// A client of "com.velbin.wareferryd.application-manager" for the process tests, signed at
// build time as each caller. Prints the reply as an XML property list: {"error": {"code",
// "domain", "description"}, "list": the phone's list, "icon": data} (keys absent when the
// reply has none), or {"failed": why} when the call did not complete.
//   wareferry_manager_client remove | install ID | list | icon ID VARIANT [--exec-mid-request]
//   (--exec-mid-request execs /bin/true once the request is sent)
#include "appinstall/FRYWristelApplicationManagerProtocol.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <unistd.h>

using namespace platform;
using P = appinstall::FRYWristelApplicationManagerProtocol;

static Dictionary answer(const tube::MaybeError& error) {
    Dictionary out;
    if (error)
        out["error"] = Dictionary{{"code", error->code()},
                                  {"domain", error->domain()},
                                  {"description", error->localizedDescription()}};
    return out;
}

static int print(const Dictionary& reply) {
    auto xml = writeXmlPropertyList(Value(reply));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wareferry_manager_client remove|install ID|list|icon ID VARIANT\n");
        return 64;
    }
    const std::string request = argv[1];
    const bool execMidRequest = std::strcmp(argv[argc - 1], "--exec-mid-request") == 0;
    auto connection = tube::Connection::create(appinstall::kFRYApplicationManagerServiceName);
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Proxy<P> proxy(connection);
    std::promise<Dictionary> done;
    auto failed = [&done](const Error& e) { done.set_value({{"failed", e.description()}}); };
    if (request == "remove") {
        proxy.call<P::RemoveApplicationUserData>([&done](tube::MaybeError e) { done.set_value(answer(e)); }, failed);
    } else if (request == "install" && argc > 2) {
        proxy.call<P::InstallWatchApp>(std::string(argv[2]),
                                       [&done](tube::MaybeError e) { done.set_value(answer(e)); }, failed);
    } else if (request == "list") {
        proxy.call<P::CompatibleWatchApplications>(
            [&done](std::optional<Value> list, tube::MaybeError e) {
                Dictionary out = answer(e);
                if (list)
                    out["list"] = *list;
                done.set_value(std::move(out));
            },
            failed);
    } else if (request == "icon" && argc > 3) {
        proxy.call<P::IconForApplication>(
            std::string(argv[2]), uint32_t(std::strtoul(argv[3], nullptr, 10)),
            [&done](std::optional<Data> icon, tube::MaybeError e) {
                Dictionary out = answer(e);
                if (icon)
                    out["icon"] = *icon;
                done.set_value(std::move(out));
            },
            failed);
    } else {
        return 64;
    }
    if (execMidRequest) {
        ::execl("/bin/true", "true", static_cast<char*>(nullptr));
        return 70;
    }
    int status = print(done.get_future().get());
    std::fflush(stdout);
    std::_Exit(status);
}

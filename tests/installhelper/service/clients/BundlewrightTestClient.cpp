// A client of "com.velbin.Bundlewright" for the process tests, signed at build time as each
// caller. Prints the reply as an XML property list: {"path": staged path, "error": {"code",
// "domain", "description", "legacy"}} (keys absent when the reply has none), or
// {"failed": why, "pid": this client's} when the call did not complete (a refused connection).
//   bundlewright_client migrate | wipe | stage PATH | stage --null | stage --nul-in PATH
//   bundlewright_client stage PATH --exec-mid-request   execs /bin/true once the request is sent
//   bundlewright_client system-migrate | harbor ID TYPE SOURCE
//   bundlewright_client snapshot ID DEST ONLYV1 PLACEHOLDER   (flags 0 or 1; the reply's
//     dictionary under "result")
#include "installhelper/service/BundlewrightProtocol.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <unistd.h>

using namespace platform;
using P = installhelper::BundlewrightProtocol;

static Dictionary describe(const Error& error) {
    Dictionary out{{"code", error.code()},
                   {"domain", error.domain()},
                   {"description", error.localizedDescription()}};
    if (const std::string* legacy = get<std::string>(error.userInfo(), "LegacyErrorString"))
        out["legacy"] = *legacy;
    return out;
}

static Dictionary answer(std::optional<std::string> path, const tube::MaybeError& error) {
    Dictionary out;
    if (path)
        out["path"] = *path;
    if (error)
        out["error"] = describe(*error);
    return out;
}

static int print(const Dictionary& reply) {
    auto xml = writeXmlPropertyList(Value(reply));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

static std::optional<std::string> itemArgument(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[2], "--null") == 0)
        return std::nullopt;
    if (std::strcmp(argv[2], "--nul-in") == 0 && argc > 3)
        return std::string(argv[3]) + std::string(1, '\0') + "/../etc";
    return std::string(argv[2]);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bundlewright_client migrate|wipe|stage [PATH|--null]\n");
        return 64;
    }
    const std::string request = argv[1];
    const bool execMidRequest = argc > 3 && std::strcmp(argv[argc - 1], "--exec-mid-request") == 0;
    auto connection = tube::Connection::create(installhelper::kBundlewrightServiceName);
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Proxy<P> proxy(connection);
    std::promise<Dictionary> done;
    // With this client's pid, for a test to find it in the helper's refusal lines.
    auto failed = [&done](const Error& e) {
        done.set_value({{"failed", e.description()}, {"pid", int64_t(::getpid())}});
    };
    auto replied = [&done](tube::MaybeError e) { done.set_value(answer(std::nullopt, e)); };
    if (request == "migrate") {
        proxy.call<P::MigrateMobileContent>(replied, failed);
    } else if (request == "wipe") {
        proxy.call<P::WipeStagingRoot>(replied, failed);
    } else if (request == "stage") {
        proxy.call<P::StageItem>(
            itemArgument(argc, argv),
            [&done](std::optional<std::string> path, tube::MaybeError e) {
                done.set_value(answer(std::move(path), e));
            },
            failed);
    } else if (request == "system-migrate") {
        proxy.call<P::MigrateSystemAppData>(replied, failed);
    } else if (request == "harbor" && argc > 4) {
        proxy.call<P::CreateSafeHarbor>(std::string(argv[2]), int32_t(std::atoi(argv[3])),
                                        std::string(argv[4]), replied, failed);
    } else if (request == "snapshot" && argc > 5) {
        proxy.call<P::CreateAppSnapshot>(
            std::string(argv[2]), std::string(argv[3]), std::strcmp(argv[4], "1") == 0,
            std::strcmp(argv[5], "1") == 0,
            [&done](std::optional<Dictionary> result, tube::MaybeError e) {
                Dictionary out = answer(std::nullopt, e);
                if (result)
                    out["result"] = std::move(*result);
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

// A daemon killed in the middle of a replace: this process runs one replace on a device root
// and kills itself once the replace reaches the given step. Being a program of its own,
// it shares no lock, socket or thread with the test that starts it.
//
//   crated_replace_step <device root> <user> <class> <identifier> <old uuid> <new uuid>
//                       <step> preserve|move
//
// Ends killed by SIGKILL at the step; exit status 1 when the replace returned without
// reaching it, 2 for arguments it cannot use.
#include "containers/front/QRVClientConnection.h"
#include "containers/operations/QRVReplace.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

std::optional<uint64_t> number(const char* text) {
    uint64_t n = 0;
    const char* end = text + std::strlen(text);
    auto [at, error] = std::from_chars(text, end, n);
    if (error != std::errc() || at != end || at == text)
        return std::nullopt;
    return n;
}

int usage(const char* why) {
    std::fprintf(stderr, "crated_replace_step: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9)
        return usage("expects <root> <user> <class> <identifier> <old> <new> <step> preserve|move");
    const auto user = number(argv[2]);
    const auto containerClass = number(argv[3]);
    const std::string identifier = argv[4];
    const auto oldUuid = platform::Uuid::parse(argv[5]);
    const auto newUuid = platform::Uuid::parse(argv[6]);
    const auto step = number(argv[7]);
    const std::string mode = argv[8];
    if (!user || !containerClass || !oldUuid || !newUuid || !step ||
        (mode != "preserve" && mode != "move"))
        return usage("an argument is not what it should be");

    platform::setDeviceRoot(argv[1]);
    const int stopAt = int(*step);
    crated::QRVReplace::setStepObserverForTesting([stopAt](int reached) {
        if (reached == stopAt)
            std::raise(SIGKILL);
    });
    uint64_t code = 1;
    crated::QRVReplace::replaceContainer(
        *crated::QRVClientConnection::sharedClientConnection(), platform::Value(*oldUuid),
        platform::Value(*newUuid), uint32_t(*user), uint32_t(*user), identifier, identifier,
        crated::QRVContainerContentClass(*containerClass),
        crated::QRVContainerContentClass(*containerClass), mode == "preserve", false, &code);
    std::fprintf(stderr, "crated_replace_step: the replace returned %llu before step %d\n",
                 static_cast<unsigned long long>(code), stopAt);
    return 1;
}

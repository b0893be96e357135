// A writer killed in the middle of an atomic write: this process writes a larger status file
// over the one at <file> and kills itself once the write reaches the given step. Being a
// program of its own, it shares no lock, socket or thread with the test that starts it.
//
//   crated_write_step <device root> <file> <step>
//
// <step> counts the steps of an atomic write from 0 (the temporary file made). Exit status:
// killed by SIGKILL at the step; 1 when the write ended without reaching it; 2 for arguments
// it cannot use.
#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Value.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string step = argc == 4 ? argv[3] : "";
    if (step.size() != 1 || step[0] < '0' ||
        step[0] > '0' + int(platform::AtomicWriteStep::Renamed)) {
        std::fprintf(stderr, "crated_write_step: expects <root> <file> <step 0-%d>\n",
                     int(platform::AtomicWriteStep::Renamed));
        return 2;
    }
    platform::setDeviceRoot(argv[1]);
    const auto killedAfter = platform::AtomicWriteStep(step[0] - '0');
    platform::observeAtomicWriteStepsForTesting([killedAfter](platform::AtomicWriteStep reached) {
        if (reached == killedAfter)
            std::raise(SIGKILL);
    });
    platform::Dictionary after{{"LastBuildInfo", platform::Value("new")}};
    after["padding"] = platform::Value(std::string(200000, 'x'));
    crated::QRV_writeToURL(after, crated::FileURL::fileURLWithPath(argv[2]),
                           crated::kQRVAtomicUnprotectedWrite, nullptr);
    std::fprintf(stderr, "crated_write_step: the write ended before step %s\n", step.c_str());
    return 1;
}

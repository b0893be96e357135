#include "installhelper/delta/DeltaManifest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace installhelper;

// Reads commands until the stream gives out; the reader must stay inside the stream and
// leave every field terminated within its buffer.
static void readCommands(DeltaManifestStream& stream) {
    for (int i = 0; i < 100000; ++i) {
        DeltaManifestCommand command;
        bool ok = read_next_manifest_command(stream, command);
        if (stream.offset > stream.length)
            std::abort();
        if (!ok || command.command == 'x')
            return;
        if (strnlen(command.path, sizeof command.path) == sizeof command.path ||
            strnlen(command.touchTime, sizeof command.touchTime) == sizeof command.touchTime)
            std::abort();
    }
}

// The header with the expectations of a real delta install, then its commands; and the same
// bytes read as commands from the start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string hash(64, 'a');
    static const std::vector<std::string> devices = {"w1", "w2"};
    DeltaManifestExpectations expected{"1.0", "100", hash.c_str(), &devices};
    DeltaManifestStream stream{data, size, 0};
    if (validate_stream(stream, expected))
        readCommands(stream);
    if (stream.offset > stream.length)
        std::abort();
    DeltaManifestStream commands{data, size, 0};
    readCommands(commands);
    return 0;
}

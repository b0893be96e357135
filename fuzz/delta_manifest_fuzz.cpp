#include "installhelper/delta/DeltaManifest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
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

// The same bytes as a manifest file the helper opens, cut short after it was opened, as its
// writer could: the reader must neither crash nor read past what it took in.
static void readThroughAFile(const uint8_t* data, size_t size,
                             const DeltaManifestExpectations& expected) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/delta_manifest_fuzz.XXXXXX";
        int fd = mkstemp(name.data());
        if (fd >= 0)
            close(fd);
        return name;
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    auto manifest = open_delta_manifest(path.c_str(), expected);
    if (truncate(path.c_str(), off_t(size / 2)) != 0)
        return;
    if (manifest)
        readCommands(manifest->stream());
}

// The header with the expectations of a real delta install, then its commands; and the same
// bytes read as commands from the start.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string hash(64, 'a');
    static const std::vector<std::string> devices = {"w1", "w2"};
    DeltaManifestExpectations expected{"1.0", "100", hash.c_str(), &devices};
    DeltaManifestStream stream{data, size, 0};
    const bool valid = validate_stream(stream, expected);
    if (valid)
        readCommands(stream);
    if (stream.offset > stream.length)
        std::abort();
    DeltaManifestStream commands{data, size, 0};
    readCommands(commands);
    // Through a file only for headers that pass: the file steps cost most of a run.
    if (valid)
        readThroughAFile(data, size, expected);
    return 0;
}

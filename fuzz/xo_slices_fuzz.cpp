// An executable from an app archive: the slice walk (each slice's header and commands, and
// the loader's SDK query of them), the highest SDK and the architecture match.
#include "fuzz/XOFuzzFile.h"
#include "installhelper/executables/ZEXOArchitecture.h"
#include "installhelper/executables/ZEXOSlices.h"
#include "platform/loader/Loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeXOFuzzFile(data, size))
        return 0;
    const char* path = xoFuzzPath().c_str();
    ZEXOIterateSlicesAtPath(path, [](const ZEXOFatArch*, std::span<const uint8_t> slice) {
        (void)dyld_get_sdk_version(slice);
        return true;
    });
    (void)ZEXOMaxSDKVersionAtPath(path);
    // The device runs every other subtype, so the match walks on past the first entries.
    platform::Error error;
    (void)ZEXOFileMatchesArchitecture(
        path, [](int32_t, int32_t subtype) { return subtype % 2 == 1; }, &error);
    return 0;
}

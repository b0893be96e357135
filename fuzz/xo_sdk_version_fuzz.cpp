// An app's executable as the consent daemon reads it for the SDK it was built with: the
// header, the load commands and the version command, at the start and past a slice offset.
#include "consent/PRVSdkVersionReader.h"
#include "fuzz/XOFuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeXOFuzzFile(data, size))
        return 0;
    uint32_t version = 0;
    (void)grantd::read_sdk_version(xoFuzzPath(), 0, 0, &version);
    if (size > 4)
        (void)grantd::read_sdk_version(xoFuzzPath(), data[0] % 64, 0, &version);
    return 0;
}

// An executable from an app archive through the signature-agnostic hasher, with and without
// a section to look for.
#include "fuzz/XOFuzzFile.h"
#include "installhelper/executables/ZESignatureAgnosticHasher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeXOFuzzFile(data, size))
        return 0;
    ZESignatureAgnosticHasher plain(xoFuzzPath(), std::nullopt);
    (void)plain.performHashWithError(nullptr);
    ZESignatureAgnosticHasher named(xoFuzzPath(), std::string("__dialkit"));
    platform::Error error;
    (void)named.performHashWithError(&error);
    (void)named.hasNamedSection();
    return 0;
}

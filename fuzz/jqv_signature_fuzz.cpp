// An XO file from outside: its slices, their code hashes and the signature blob each carries,
// the certificates inside it and the signature check. The same bytes are also read as a
// blob on its own (a detached signature).
#include "platform/jqv/Certificate.h"
#include "platform/jqv/SignatureBlob.h"
#include "platform/jqv/XOImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace platform::jqv;

static void readBlob(std::span<const uint8_t> bytes) {
    auto blob = SignatureBlob::decode(bytes);
    if (!blob)
        return;
    (void)blob->contentHash();
    for (const auto& cert : blob->certificates()) {
        (void)cert.subjectSummary();
        (void)cert.organizations();
        (void)cert.hasExtendedKeyUsage(kSoftwareSigningUsage);
    }
    if (!blob->isAdHoc())
        (void)blob->verifySignature();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> file(data, size);
    readBlob(file);
    auto image = XOImage::parse(file);
    if (!image)
        return 0;
    for (const auto& slice : image->slices()) {
        (void)sliceCodeHash(file, slice);
        readBlob(sliceSignatureData(file, slice));
    }
    return 0;
}

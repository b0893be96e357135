// The signature section reader over arbitrary bytes: the ELF section table, then the
// signature blob inside it.
#include "platform/codesign/ElfSectionReader.h"
#include "platform/codesign/SignatureBlob.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::codesign;
    std::span<const uint8_t> file(data, size);
    auto reader = ElfSectionReader::parse(file);
    if (!reader)
        return 0;
    auto section = reader->find(kSignatureSectionName);
    if (!section)
        return 0;
    auto blob = SignatureBlob::decode(file.subspan(section->offset, section->size));
    if (blob)
        (void)blob->signedBytes();
    return 0;
}

// The signature section reader over arbitrary bytes: the ELF section table, then the
// signature blob inside it. The fuzz tree links only the foundation, so the two readers are
// compiled in here directly (neither needs libcrypto).
#include "platform/codesign/ElfSectionReader.cpp"
#include "platform/codesign/SignatureBlob.cpp"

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

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace platform::jqv {

// The XO executable format, as far as the policy library reads it.
inline constexpr uint32_t kXOFatMagic = 0xCAFEBABE; // stored big-endian
inline constexpr uint32_t kXOMagic32 = 0xFEEDFACE;
inline constexpr uint32_t kXOMagic64 = 0xFEEDFACF;
inline constexpr uint32_t kXOMagic32Swapped = 0xCEFAEDFE;
inline constexpr uint32_t kXOMagic64Swapped = 0xCFFAEDFE;
inline constexpr uint32_t kXOFileTypeExecute = 2;
inline constexpr uint32_t kXOCommandSegment32 = 1;
inline constexpr uint32_t kXOCommandSegment64 = 25;
inline constexpr uint32_t kXOCommandCodeSignature = 29;
// The watch OS's minimum-version command: command, size, minimum OS version, SDK version
// (16 bytes), one of those the loader reads the SDK version from.
inline constexpr uint32_t kXOCommandSdkVersion = 0x30;
inline constexpr uint32_t kXOMaxFatArchs = 1024;
inline constexpr size_t kXOFatHeaderSize = 8;
inline constexpr size_t kXOFatArchSize = 20;
inline constexpr size_t kXOHeaderSize32 = 28;
inline constexpr size_t kXOHeaderSize64 = 32;
inline constexpr size_t kXOSegmentSize32 = 56;
inline constexpr size_t kXOSegmentSize64 = 72;
inline constexpr size_t kXOSectionSize32 = 68;
inline constexpr size_t kXOSectionSize64 = 80;
inline constexpr size_t kXOCodeSignatureSize = 16;

// A byte range relative to the start of a slice.
struct XORange {
    uint64_t start = 0;
    uint64_t length = 0;
};

struct XOSlice {
    uint32_t cpuType = 0;
    uint32_t cpuSubtype = 0;
    uint32_t fileType = 0;
    bool is64 = false;
    uint64_t offset = 0; // in the file
    uint64_t size = 0;
    uint32_t headerSize = 0;
    uint32_t sizeOfCommands = 0;
    // Slice-relative positions of the __LINKEDIT size fields (4 or 8 bytes each).
    std::optional<uint64_t> linkeditVmsizeField;
    std::optional<uint64_t> linkeditFilesizeField;
    uint64_t linkeditCommand = 0;
    // The code-signature command (slice-relative position) and the data it names.
    std::optional<uint64_t> codeSignatureCommand;
    uint32_t signatureOffset = 0;
    uint32_t signatureSize = 0;

    uint64_t key() const { return uint64_t(cpuType) << 32 | cpuSubtype; }
};

// A thin or fat XO file read from untrusted bytes: every offset and size is checked against
// the bytes before it is used.
class XOImage {
public:
    static Result<XOImage> parse(std::span<const uint8_t> file);

    bool isFat() const { return fat_; }
    const std::vector<XOSlice>& slices() const { return slices_; }

private:
    bool fat_ = false;
    std::vector<XOSlice> slices_;
};

// The four ranges a new signature rewrites, in order: the __LINKEDIT vmsize and filesize
// fields, the code-signature data-size field and the signature data. The slice must have
// both commands.
std::array<XORange, 4> signatureRewrittenRanges(const XOSlice& slice);

// SHA-256 over the slice's bytes except the rewritten ranges: stays the same when the slice
// is signed again. Fails for a slice without __LINKEDIT or code-signature command.
Result<Data> sliceCodeHash(std::span<const uint8_t> file, const XOSlice& slice);

// The slice's signature data (empty when it has none).
std::span<const uint8_t> sliceSignatureData(std::span<const uint8_t> file, const XOSlice& slice);

// A failure of the library as an error object: domain kJQVErrorDomain, code the result code.
inline constexpr const char* kJQVErrorDomain = "JQVErrorDomain";
Error jqvFailure(uint32_t code, const std::string& description);

} // namespace platform::jqv

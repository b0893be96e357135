/*
 * Parses thin and fat XO executables into slices and computes the hash that a signature lists for
 * each slice. XOImage::parse reads the fat table if there is one and passes each slice to
 * readSlice, which walks the load commands and records where the __LINKEDIT segment and the
 * signature data lie. sliceCodeHash and sliceSignatureData rely on the bounds checked there, so
 * they must be given the same file bytes the slice was parsed from.
 */
#include "platform/jqv/XOImage.h"

#include "platform/digest/Digest.h"
#include "platform/jqv/JQVError.h"

#include <cstring>
#include <string>

namespace platform::jqv {

Error jqvFailure(uint32_t code, const std::string& description) {
    return Error::withDescription(kJQVErrorDomain, int64_t(code), description);
}

namespace {

constexpr uint64_t kMaxSliceHeaderAndCommands = 0x7FFFFFFF;

Error malformed(const std::string& what) {
    return jqvFailure(kJQVErrorExecutableMalformed, what);
}

// Does no bounds check: the caller must ensure that at + 4 bytes exist. Building the value from
// bytes works for unaligned positions and in either host byte order.
uint32_t readLE32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

uint32_t readBE32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
           uint32_t(b[at + 3]);
}

// Compares at most compared bytes and stops early at the name's terminating NUL, so bytes after
// the NUL in a padded field do not matter.
bool nameIs(std::span<const uint8_t> field, const char* name, size_t compared) {
    size_t len = std::strlen(name);
    for (size_t i = 0; i < compared; ++i) {
        uint8_t want = i < len ? uint8_t(name[i]) : 0;
        if (field[i] != want)
            return false;
        if (want == 0)
            return true;
    }
    return true;
}

// One load command inside a slice's command area.
Status readSegment(std::span<const uint8_t> cmds, size_t at, uint32_t cmdsize, XOSlice& slice) {
    size_t fixed = slice.is64 ? kXOSegmentSize64 : kXOSegmentSize32;
    // Checked before the name is read, so that the fields used below lie inside this command.
    if (cmdsize < fixed)
        return malformed("segment command too short");
    if (!nameIs(cmds.subspan(at + 8, 16), "__LINKEDIT", 10))
        return {};
    uint64_t base = slice.headerSize + at;
    slice.linkeditCommand = base;
    // Positions count from the start of the slice. For a 64-bit segment command at 100, the vmsize
    // field is at 132 and the filesize field at 148.
    slice.linkeditVmsizeField = base + (slice.is64 ? 32 : 28);
    slice.linkeditFilesizeField = base + (slice.is64 ? 48 : 36);
    return {};
}

Status readCodeSignature(std::span<const uint8_t> cmds, size_t at, uint32_t cmdsize,
                         XOSlice& slice) {
    if (cmdsize != kXOCodeSignatureSize)
        return malformed("invalid code-signature command");
    slice.codeSignatureCommand = slice.headerSize + at;
    slice.signatureOffset = readLE32(cmds, at + 8);
    slice.signatureSize = readLE32(cmds, at + 12);
    return {};
}

// Commands other than segments and the code signature are stepped over. Bytes left in the area
// after the last command are not looked at.
Status readCommands(std::span<const uint8_t> cmds, uint32_t ncmds, XOSlice& slice) {
    size_t at = 0;
    for (uint32_t i = 0; i < ncmds; ++i) {
        // The size is tested first because the subtraction would wrap for an area shorter than 8
        // bytes.
        if (cmds.size() < 8 || at > cmds.size() - 8)
            return malformed("load command " + std::to_string(i) + " exceeds bounds");
        uint32_t cmd = readLE32(cmds, at);
        uint32_t cmdsize = readLE32(cmds, at + 4);
        // The lower bound makes each pass move forward, and the upper one keeps at within the area
        // for the next pass.
        if (cmdsize < 8 || cmdsize > cmds.size() - at)
            return malformed("load command " + std::to_string(i) + " exceeds bounds");
        Status status;
        if (cmd == kXOCommandSegment32 || cmd == kXOCommandSegment64)
            status = readSegment(cmds, at, cmdsize, slice);
        else if (cmd == kXOCommandCodeSignature)
            status = readCodeSignature(cmds, at, cmdsize, slice);
        PLATFORM_TRY(status);
        at += cmdsize;
    }
    return {};
}

Result<XOSlice> readSlice(std::span<const uint8_t> file, uint64_t offset, uint64_t size) {
    // Subtracting instead of adding offset and size avoids a sum that could overflow.
    if (offset > file.size() || size > file.size() - offset)
        return malformed("slice exceeds the file");
    auto bytes = file.subspan(offset, size);
    if (bytes.size() < 4)
        return malformed("slice too small for an XO header");
    uint32_t magic = readLE32(bytes, 0);
    if (magic == kXOMagic32Swapped || magic == kXOMagic64Swapped)
        return malformed("non-native-endian slice");
    if (magic != kXOMagic32 && magic != kXOMagic64)
        return malformed("invalid XO header magic");
    XOSlice slice;
    slice.is64 = magic == kXOMagic64;
    slice.headerSize = uint32_t(slice.is64 ? kXOHeaderSize64 : kXOHeaderSize32);
    if (bytes.size() < slice.headerSize)
        return malformed("slice too small for an XO header");
    slice.offset = offset;
    slice.size = size;
    slice.cpuType = readLE32(bytes, 4);
    slice.cpuSubtype = readLE32(bytes, 8);
    slice.fileType = readLE32(bytes, 12);
    uint32_t ncmds = readLE32(bytes, 16);
    slice.sizeOfCommands = readLE32(bytes, 20);
    // A command takes at least 8 bytes, so a larger count cannot be true and is refused before the
    // loop. The product needs 64 bits: 0x20000000 commands would wrap to 0 in 32.
    if (uint64_t(ncmds) * 8 > slice.sizeOfCommands)
        return malformed("load commands larger than their stated size");
    uint64_t end = uint64_t(slice.headerSize) + slice.sizeOfCommands;
    if (end >= kMaxSliceHeaderAndCommands || end > bytes.size())
        return malformed("load commands exceed the slice");
    PLATFORM_TRY(readCommands(bytes.subspan(slice.headerSize, slice.sizeOfCommands), ncmds, slice));
    if (slice.codeSignatureCommand) {
        uint64_t dataEnd = uint64_t(slice.signatureOffset) + slice.signatureSize;
        // Signature data must start after the load commands. sliceCodeHash depends on this, as it
        // expects the signature to be the last of the ranges it skips.
        if (slice.signatureOffset < end || dataEnd > size)
            return malformed("code-signature data outside the slice");
    }
    return slice;
}

// The fat table may be in either byte order, whereas readSlice accepts slices in little-endian
// order only. Slices must start behind the table and agree with it on the CPU, so either source
// can be used to identify them.
Status parseFat(std::span<const uint8_t> file, bool bigEndian, std::vector<XOSlice>& slices) {
    auto read32 = [&](size_t at) { return bigEndian ? readBE32(file, at) : readLE32(file, at); };
    uint32_t count = read32(4);
    if (count == 0 || count > kXOMaxFatArchs)
        return malformed("bad number of fat archs");
    uint64_t tableEnd = kXOFatHeaderSize + uint64_t(count) * kXOFatArchSize;
    if (tableEnd >= file.size())
        return malformed("file too small for its fat archs");
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = kXOFatHeaderSize + size_t(i) * kXOFatArchSize;
        uint32_t cpuType = read32(at), cpuSubtype = read32(at + 4);
        uint64_t offset = read32(at + 8), size = read32(at + 12);
        if (offset < tableEnd)
            return malformed("fat arch overlaps the fat header");
        auto slice = readSlice(file, offset, size);
        PLATFORM_TRY(slice);
        if (slice->cpuType != cpuType || slice->cpuSubtype != cpuSubtype)
            return malformed("fat arch and XO header disagree on the CPU");
        slices.push_back(*slice);
    }
    return {};
}

} // namespace

// Success means at least one slice: a fat file with a count of 0 fails, and a thin file becomes a
// single slice that spans it all.
Result<XOImage> XOImage::parse(std::span<const uint8_t> file) {
    // Eight bytes cover the magic and the count that parseFat reads.
    if (file.size() < 8)
        return malformed("file too small for an XO header");
    XOImage image;
    bool fatBE = readBE32(file, 0) == kXOFatMagic;
    bool fatLE = readLE32(file, 0) == kXOFatMagic;
    if (fatBE || fatLE) {
        image.fat_ = true;
        PLATFORM_TRY(parseFat(file, fatBE, image.slices_));
        return image;
    }
    auto slice = readSlice(file, 0, file.size());
    PLATFORM_TRY(slice);
    image.slices_.push_back(*slice);
    return image;
}

// Ranges are relative to the slice and come in ascending order, which sliceCodeHash needs. Both
// commands must have been found, since the optional positions are read without a test.
std::array<XORange, 4> signatureRewrittenRanges(const XOSlice& slice) {
    uint64_t field = slice.is64 ? 8 : 4;
    return {{{*slice.linkeditVmsizeField, field},
             {*slice.linkeditFilesizeField, field},
             {*slice.codeSignatureCommand + 12, 4},
             {slice.signatureOffset, slice.signatureSize}}};
}

// Hashes the slice without the bytes that signing itself changes, so the hash is the same before
// and after the signature is written. Take a 64-bit slice of 1000 bytes with __LINKEDIT at 100,
// the code-signature command at 200 and 100 bytes of signature at 900: the hash covers 0-131,
// 140-147, 156-211 and 216-899.
Result<Data> sliceCodeHash(std::span<const uint8_t> file, const XOSlice& slice) {
    if (!slice.linkeditVmsizeField)
        return malformed("no __LINKEDIT segment");
    if (!slice.codeSignatureCommand)
        return jqvFailure(kJQVErrorNotSigned, "no code-signature command");
    // In the other order the ranges would no longer ascend, and the loop below could not skip them
    // in one pass.
    if (*slice.codeSignatureCommand < slice.linkeditCommand)
        return malformed("__LINKEDIT segment after the code-signature command");
    auto bytes = file.subspan(slice.offset, slice.size);
    auto digest = Digest::create(DigestAlgorithm::SHA256);
    PLATFORM_TRY(digest);
    uint64_t pos = 0;
    for (const auto& range : signatureRewrittenRanges(slice)) {
        if (range.start > slice.size)
            return malformed("signature range past the slice");
        if (range.start > pos)
            PLATFORM_TRY(digest->update(bytes.subspan(pos, range.start - pos)));
        pos = range.start + range.length;
    }
    if (pos > slice.size)
        return malformed("signature ranges past the slice");
    // Covers what follows the signature; this is empty when the signature ends the slice.
    PLATFORM_TRY(digest->update(bytes.subspan(pos)));
    return digest->final();
}

// Returns a view into file, valid as long as those bytes are. readSlice has already checked that
// it lies within the slice.
std::span<const uint8_t> sliceSignatureData(std::span<const uint8_t> file, const XOSlice& slice) {
    if (!slice.codeSignatureCommand)
        return {};
    return file.subspan(slice.offset + slice.signatureOffset, slice.signatureSize);
}

} // namespace platform::jqv

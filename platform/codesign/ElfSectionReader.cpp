/*
 * Parses the section header table of an ELF file held in memory into a list of named sections, and
 * looks sections up in it. parse() checks the header, then the table's bounds, then each section's
 * bounds, and resolves names last, since they live in a section of their own. Each step relies on
 * the one before it, because the field reader itself checks nothing.
 */
#include "platform/codesign/ElfSectionReader.h"

#include "platform/codesign/CodeSigningError.h"

#include <cstring>

namespace platform::codesign {

static constexpr size_t kElfHeaderSize = 64;
static constexpr size_t kSectionHeaderSize = 64;
static constexpr uint32_t kSectionTypeNull = 0;
static constexpr uint32_t kSectionTypeNoBits = 8;

// Reads little-endian fields at offsets the caller has already bounds-checked.
static uint64_t elfField(std::span<const uint8_t> bytes, size_t at, size_t width) {
    uint64_t v = 0;
    // Runs from the highest byte down, so the first byte ends up lowest: for bytes 34 12 and width
    // 2, v becomes 0x12 and then 0x1234.
    for (size_t i = width; i-- > 0;)
        v = (v << 8) | bytes[at + i];
    return v;
}

static Error malformed(const std::string& what) {
    return codesignError(CodeSigningErrorCode::MalformedFile, "malformed executable: " + what);
}

// offset + length lies within a file of fileSize bytes, without overflow.
static bool withinFile(uint64_t offset, uint64_t length, uint64_t fileSize) {
    // Subtracting after the first test cannot wrap, while adding could: offset 0xFFFFFFFFFFFFFFF0
    // plus length 0x20 would come out as 0x10 and look valid. A zero length exactly at the end of
    // the file is accepted.
    return offset <= fileSize && length <= fileSize - offset;
}

struct RawSection {
    uint32_t nameOffset;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
};

static RawSection rawSectionAt(std::span<const uint8_t> file, uint64_t at) {
    return {uint32_t(elfField(file, at, 4)), uint32_t(elfField(file, at + 4, 4)),
            elfField(file, at + 24, 8), elfField(file, at + 32, 8)};
}

// Sections of these two types occupy no bytes in the file, so parse() does not check their offset
// and size. Those numbers must not be used to index the file, which is why find() refuses such a
// section.
static bool hasFileContents(uint32_t type) {
    return type != kSectionTypeNull && type != kSectionTypeNoBits;
}

static Result<std::string> sectionName(std::span<const uint8_t> strtab, uint32_t offset) {
    if (offset >= strtab.size())
        return malformed("section name offset out of range");
    const auto* start = strtab.data() + offset;
    // The search stops at the end of the table, so an unterminated last name is an error and not a
    // read into the bytes that follow.
    const void* nul = std::memchr(start, 0, strtab.size() - offset);
    if (!nul)
        return malformed("section name not terminated");
    return std::string(reinterpret_cast<const char*>(start),
                       static_cast<const uint8_t*>(nul) - start);
}

static Status checkIdent(std::span<const uint8_t> file) {
    if (file.size() < kElfHeaderSize)
        return malformed("truncated header");
    if (std::memcmp(file.data(),
                    "\x7f"
                    "ELF",
                    4) != 0)
        return malformed("not an ELF file");
    // Byte 4 is the file class, where 2 means 64-bit, and byte 5 the byte order, where 1 means
    // little-endian. The field offsets used in parse() hold for that layout only.
    if (file[4] != 2 || file[5] != 1)
        return malformed("not a little-endian ELF64 file");
    return {};
}

Result<ElfSectionReader> ElfSectionReader::parse(std::span<const uint8_t> file) {
    // Guarantees 64 bytes, which covers the last header field read below (offset 62, width 2).
    PLATFORM_TRY(checkIdent(file));
    uint64_t tableOffset = elfField(file, 40, 8);
    uint64_t entrySize = elfField(file, 58, 2);
    uint64_t count = elfField(file, 60, 2);
    uint64_t namesIndex = elfField(file, 62, 2);
    if (count == 0)
        return codesignError(CodeSigningErrorCode::Unsigned, "executable has no sections");
    // Larger entries are allowed: the loop steps by entrySize and reads only fields within the
    // first 64 bytes of each entry.
    if (entrySize < kSectionHeaderSize)
        return malformed("section header entry too small");
    // The product cannot overflow, as both factors are 16-bit fields: at most 65535 * 65535 =
    // 4294836225.
    if (!withinFile(tableOffset, count * entrySize, file.size()))
        return malformed("section header table out of bounds");
    if (namesIndex >= count)
        return malformed("section name table index out of range");

    // The headers are collected first because the name table may be any entry, even the last, and
    // has to pass its own bounds check before a name is read from it.
    std::vector<RawSection> raw;
    raw.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        RawSection s = rawSectionAt(file, tableOffset + i * entrySize);
        if (hasFileContents(s.type) && !withinFile(s.offset, s.size, file.size()))
            return malformed("section extends past end of file");
        raw.push_back(s);
    }
    const RawSection& names = raw[namesIndex];
    if (!hasFileContents(names.type))
        return malformed("section name table has no contents");
    auto strtab = file.subspan(names.offset, names.size);

    ElfSectionReader reader;
    reader.sections_.reserve(count);
    for (const RawSection& s : raw) {
        auto name = sectionName(strtab, s.nameOffset);
        if (!name)
            return name.error();
        reader.sections_.push_back({std::move(*name), s.type, s.offset, s.size});
    }
    return reader;
}

Result<ElfSection> ElfSectionReader::find(std::string_view name) const {
    const ElfSection* found = nullptr;
    for (const ElfSection& s : sections_) {
        if (s.name != name)
            continue;
        // The loop goes on after a match so that a second section of the same name is noticed.
        if (found)
            return malformed("duplicate section " + std::string(name));
        found = &s;
    }
    if (!found)
        return codesignError(CodeSigningErrorCode::Unsigned, "no section " + std::string(name));
    if (!hasFileContents(found->type))
        return malformed("section " + std::string(name) + " has no contents");
    return *found;
}

} // namespace platform::codesign

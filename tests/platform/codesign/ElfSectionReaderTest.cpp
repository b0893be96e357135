/*
 * Feeds the section reader a tiny ELF64 file built in memory, first intact, then damaged one way
 * at a time, then cut at each possible length. SmallElf lays out a valid file and offers setters
 * that overwrite single header fields, so a case can be one short lambda. parse and find are
 * treated as one operation, because a case cares that the damage is reported and not which of the
 * two notices it. Files without a signature section must come out as Unsigned, and damaged ones as
 * MalformedFile.
 */
#include "platform/codesign/ElfSectionReader.h"

#include "platform/codesign/CodeSigningError.h"
#include "platform/codesign/SignatureBlob.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace platform::codesign {
namespace {

// A minimal ELF64 file: header, name table, two sections' contents, section header table
// with [0] null, [1] .text, [2] .velbin_signature, [3] .shstrtab.
class SmallElf {
public:
    static constexpr uint64_t kNamesOffset = 64;
    // ".text" last, so cutting the table's size by one leaves it unterminated.
    static constexpr char kNames[] = "\0.shstrtab\0.velbin_signature\0.text";
    // Offsets into kNames. Byte 0 is the empty name, ".shstrtab" takes 9 bytes and a terminator
    // from 1, so the next name starts at 11; ".velbin_signature" takes 17 and a terminator, so
    // ".text" starts at 29. Changing a name moves those after it.
    static constexpr uint32_t kShstrtabName = 1, kSignatureName = 11, kTextName = 29;
    static constexpr uint64_t kTextOffset = 128, kTextSize = 8;
    static constexpr uint64_t kSignatureOffset = 136, kSignatureSize = 16;
    static constexpr uint64_t kTableOffset = 256;
    static constexpr int kSections = 4;

    // The buffer is 256 + 4 * 64 = 512 bytes and the section header table ends exactly at its end.
    // Header [0] is never written and stays null.
    SmallElf() : bytes(kTableOffset + kSections * 64) {
        std::memcpy(bytes.data(),
                    "\x7f"
                    "ELF\x02\x01\x01",
                    7);
        // Fields of the ELF64 header: section table offset at 40, header size at 52, section entry
        // size at 58, entry count at 60 and index of the name table at 62.
        put(40, 8, kTableOffset);
        put(52, 2, 64);
        put(58, 2, 64);
        put(60, 2, kSections);
        put(62, 2, 3);
        std::memcpy(bytes.data() + kNamesOffset, kNames, sizeof kNames);
        // Type 1 is a section with contents in the file, type 3 a string table.
        section(1, kTextName, 1, kTextOffset, kTextSize);
        section(2, kSignatureName, 1, kSignatureOffset, kSignatureSize);
        section(3, kShstrtabName, 3, kNamesOffset, sizeof kNames);
    }

    // Writes the low width bytes of v in little-endian order: put(40, 8, 256) sets byte 41 to 1
    // and the other seven to 0. The range must lie inside bytes.
    void put(uint64_t at, int width, uint64_t v) {
        for (int i = 0; i < width; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    }
    static uint64_t header(int index) { return kTableOffset + uint64_t(index) * 64; }
    // Fills the four fields used here at their ELF64 places: name at 0, type at 4, offset at 24
    // and size at 32 from the start of the header. For index 2 that start is 256 + 2 * 64 = 384.
    void section(int index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        put(header(index), 4, name);
        put(header(index) + 4, 4, type);
        put(header(index) + 24, 8, offset);
        put(header(index) + 32, 8, size);
    }
    void setName(int index, uint32_t name) { put(header(index), 4, name); }
    void setType(int index, uint32_t type) { put(header(index) + 4, 4, type); }
    void setOffset(int index, uint64_t offset) { put(header(index) + 24, 8, offset); }
    void setSize(int index, uint64_t size) { put(header(index) + 32, 8, size); }

    Data bytes;
};

TEST(ElfSectionReaderTest, FindsTheSignatureSection) {
    SmallElf elf;
    auto reader = ElfSectionReader::parse(elf.bytes);
    ASSERT_TRUE(reader) << reader.error().description();
    auto section = reader->find(kSignatureSectionName);
    ASSERT_TRUE(section) << section.error().description();
    EXPECT_EQ(section->offset, SmallElf::kSignatureOffset);
    EXPECT_EQ(section->size, SmallElf::kSignatureSize);
    // The null section at index 0 is counted too, which puts .text at index 1.
    EXPECT_EQ(reader->sections().size(), 4u);
    EXPECT_EQ(reader->sections()[1].name, ".text");
}

TEST(ElfSectionReaderTest, MalformedFilesAreErrors) {
    using Code = CodeSigningErrorCode;
    struct Case {
        const char* name;
        std::function<void(SmallElf&)> damage;
        Code code;
    };
    // Each case breaks one thing. The wrapping table offset plus 256 bytes of table comes to 239
    // in 64 bits, so a plain sum check would pass it. Name offset 35 is one past the 35-byte name
    // table, and a table cut to 34 bytes loses the terminator of ".text". Type 8 marks a section
    // that has no bytes in the file. Name 0 is the empty name, so no section matches and the file
    // counts as unsigned.
    const Case cases[] = {
        {"truncated header", [](SmallElf& e) { e.bytes.resize(40); }, Code::MalformedFile},
        {"empty file", [](SmallElf& e) { e.bytes.clear(); }, Code::MalformedFile},
        {"not ELF", [](SmallElf& e) { e.bytes[1] = 'X'; }, Code::MalformedFile},
        {"32-bit class", [](SmallElf& e) { e.bytes[4] = 1; }, Code::MalformedFile},
        {"big-endian", [](SmallElf& e) { e.bytes[5] = 2; }, Code::MalformedFile},
        {"no sections", [](SmallElf& e) { e.put(60, 2, 0); }, Code::Unsigned},
        {"header table past end", [](SmallElf& e) { e.put(40, 8, e.bytes.size() - 100); },
         Code::MalformedFile},
        {"header table offset wraps", [](SmallElf& e) { e.put(40, 8, ~uint64_t(0) - 16); },
         Code::MalformedFile},
        {"header entry too small", [](SmallElf& e) { e.put(58, 2, 32); }, Code::MalformedFile},
        {"name table index out of range", [](SmallElf& e) { e.put(62, 2, 4); },
         Code::MalformedFile},
        {"name table without contents", [](SmallElf& e) { e.setType(3, 8); }, Code::MalformedFile},
        {"name table past end", [](SmallElf& e) { e.setSize(3, 1u << 20); }, Code::MalformedFile},
        {"name offset out of range", [](SmallElf& e) { e.setName(2, 1000); }, Code::MalformedFile},
        {"name offset at table end", [](SmallElf& e) { e.setName(1, sizeof SmallElf::kNames); },
         Code::MalformedFile},
        {"name not terminated", [](SmallElf& e) { e.setSize(3, sizeof SmallElf::kNames - 1); },
         Code::MalformedFile},
        {"section past end", [](SmallElf& e) { e.setSize(2, 1u << 20); }, Code::MalformedFile},
        {"section offset past end", [](SmallElf& e) { e.setOffset(2, 1u << 20); },
         Code::MalformedFile},
        {"section end wraps",
         [](SmallElf& e) {
             // Starts 8 bytes below 2^64 with size 16, so the end wraps round to 8 and looks as if
             // it were inside the file.
             e.setOffset(2, ~uint64_t(0) - 7);
             e.setSize(2, 16);
         },
         Code::MalformedFile},
        {"unrelated section past end", [](SmallElf& e) { e.setSize(1, 1u << 20); },
         Code::MalformedFile},
        {"no signature section", [](SmallElf& e) { e.setName(2, 0); }, Code::Unsigned},
        {"two signature sections", [](SmallElf& e) { e.setName(1, SmallElf::kSignatureName); },
         Code::MalformedFile},
        {"signature section without contents", [](SmallElf& e) { e.setType(2, 8); },
         Code::MalformedFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallElf elf;
        c.damage(elf);
        Data file = elf.bytes; // exact size, so a read past the end is outside the buffer
        auto reader = ElfSectionReader::parse(file);
        // An error from parse is carried over into the result of find, so both steps are checked
        // in the same way.
        auto section =
            reader ? reader->find(kSignatureSectionName) : Result<ElfSection>(reader.error());
        ASSERT_FALSE(section);
        EXPECT_EQ(section.error().domain(), kCodeSigningErrorDomain);
        EXPECT_EQ(section.error().code(), int64_t(c.code)) << section.error().description();
    }
}

TEST(ElfSectionReaderTest, EveryTruncationIsAnError) {
    SmallElf elf;
    // The section header table occupies the last bytes of the file, so even a prefix one byte
    // short cuts into it.
    for (size_t n = 0; n < elf.bytes.size(); ++n) {
        SCOPED_TRACE(n);
        Data prefix(elf.bytes.begin(), elf.bytes.begin() + long(n));
        auto reader = ElfSectionReader::parse(prefix);
        EXPECT_FALSE(reader && reader->find(kSignatureSectionName));
    }
}

} // namespace
} // namespace platform::codesign

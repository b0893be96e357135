#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codesign {

struct ElfSection {
    std::string name;
    uint32_t type = 0;
    uint64_t offset = 0; // file offset of the contents
    uint64_t size = 0;
};

// The section table of a little-endian ELF64 file. The bytes come from outside (any file a
// peer runs), so every offset is checked against the file before it is used; anything out of
// bounds is an error, never a read past the end.
class ElfSectionReader {
public:
    static Result<ElfSectionReader> parse(std::span<const uint8_t> file);

    // The one section of that name. Absent → Unsigned; two of them → MalformedFile, since a
    // second copy could be read by one checker and not another.
    Result<ElfSection> find(std::string_view name) const;

    const std::vector<ElfSection>& sections() const { return sections_; }

private:
    std::vector<ElfSection> sections_;
};

} // namespace platform::codesign

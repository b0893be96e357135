#include "tools/xosign/XOBuilder.h"

#include "platform/jqv/XOImage.h"

#include <cstring>

namespace xosign {

using platform::Data;
namespace jqv = platform::jqv;

namespace {

constexpr uint32_t kFatAlignShift = 14;
constexpr uint64_t kPage = 1u << kFatAlignShift;

void put32(Data& d, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d.push_back(uint8_t(v >> (8 * i)));
}

void put64(Data& d, uint64_t v) {
    put32(d, uint32_t(v));
    put32(d, uint32_t(v >> 32));
}

void putWord(Data& d, uint64_t v, bool is64) {
    is64 ? put64(d, v) : put32(d, uint32_t(v));
}

void putName(Data& d, const std::string& name) {
    char field[16] = {};
    std::memcpy(field, name.data(), std::min(name.size(), sizeof field));
    d.insert(d.end(), field, field + 16);
}

void putBE32(Data& d, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        d.push_back(uint8_t(v >> (8 * i)));
}

struct Segment {
    std::string name;
    std::vector<std::string> sections;
    uint64_t fileoff = 0;
    uint64_t filesize = 0;
};

void putSegment(Data& d, const Segment& s, bool is64) {
    size_t fixed = is64 ? jqv::kXOSegmentSize64 : jqv::kXOSegmentSize32;
    size_t section = is64 ? jqv::kXOSectionSize64 : jqv::kXOSectionSize32;
    put32(d, is64 ? jqv::kXOCommandSegment64 : jqv::kXOCommandSegment32);
    put32(d, uint32_t(fixed + section * s.sections.size()));
    putName(d, s.name);
    putWord(d, 0x100000000ull * is64 + s.fileoff, is64); // vmaddr
    putWord(d, (s.filesize + kPage - 1) / kPage * kPage, is64);
    putWord(d, s.fileoff, is64);
    putWord(d, s.filesize, is64);
    put32(d, 5);
    put32(d, 5);
    put32(d, uint32_t(s.sections.size()));
    put32(d, 0);
    for (const auto& name : s.sections) {
        putName(d, name);
        putName(d, s.name);
        putWord(d, 0, is64);           // addr
        putWord(d, s.filesize, is64);  // size
        put32(d, uint32_t(s.fileoff)); // offset
        for (int i = 0; i < (is64 ? 7 : 6); ++i)
            put32(d, 0);
    }
}

Data defaultCode(const SliceLayout& layout) {
    Data code(4096);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = uint8_t(i * 31 + layout.cpuType * 7 + layout.cpuSubtype);
    return code;
}

} // namespace

Data buildSlice(const SliceLayout& layout) {
    bool is64 = layout.is64;
    Data code = layout.code.empty() ? defaultCode(layout) : layout.code;
    Data data(512, 0xDA), linkedit(256, 0x1E);
    std::vector<std::string> dataSections{"__data"};
    dataSections.insert(dataSections.end(), layout.dataSections.begin(), layout.dataSections.end());
    Segment text{"__TEXT", {"__text"}}, dataSeg{"__DATA", dataSections}, link{"__LINKEDIT", {}};
    size_t header = is64 ? jqv::kXOHeaderSize64 : jqv::kXOHeaderSize32;
    size_t seg = is64 ? jqv::kXOSegmentSize64 : jqv::kXOSegmentSize32;
    size_t sect = is64 ? jqv::kXOSectionSize64 : jqv::kXOSectionSize32;
    size_t cmds = 3 * seg + sect * (1 + dataSections.size()) + 16 + jqv::kXOCodeSignatureSize;
    text.fileoff = header + cmds;
    text.filesize = code.size();
    dataSeg.fileoff = text.fileoff + text.filesize;
    dataSeg.filesize = data.size();
    link.fileoff = dataSeg.fileoff + dataSeg.filesize;
    link.filesize = linkedit.size();
    Data out;
    put32(out, is64 ? jqv::kXOMagic64 : jqv::kXOMagic32);
    put32(out, layout.cpuType);
    put32(out, layout.cpuSubtype);
    put32(out, layout.fileType);
    put32(out, 5); // commands
    put32(out, uint32_t(cmds));
    put32(out, 0);
    if (is64)
        put32(out, 0);
    putSegment(out, text, is64);
    putSegment(out, dataSeg, is64);
    put32(out, jqv::kXOCommandSdkVersion);
    put32(out, 16);
    put32(out, layout.minimumOS);
    put32(out, layout.sdkVersion);
    putSegment(out, link, is64);
    put32(out, jqv::kXOCommandCodeSignature);
    put32(out, uint32_t(jqv::kXOCodeSignatureSize));
    put32(out, uint32_t(link.fileoff + link.filesize));
    put32(out, 0);
    out.insert(out.end(), code.begin(), code.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), linkedit.begin(), linkedit.end());
    return out;
}

Data assembleFat(const std::vector<Data>& slices) {
    Data out;
    putBE32(out, jqv::kXOFatMagic);
    putBE32(out, uint32_t(slices.size()));
    uint64_t offset = kPage;
    for (const auto& slice : slices) {
        putBE32(out, slice[4] | slice[5] << 8 | slice[6] << 16 | uint32_t(slice[7]) << 24);
        putBE32(out, slice[8] | slice[9] << 8 | slice[10] << 16 | uint32_t(slice[11]) << 24);
        putBE32(out, uint32_t(offset));
        putBE32(out, uint32_t(slice.size()));
        putBE32(out, kFatAlignShift);
        offset += (slice.size() + kPage - 1) / kPage * kPage;
    }
    for (const auto& slice : slices) {
        out.resize((out.size() + kPage - 1) / kPage * kPage, 0);
        out.insert(out.end(), slice.begin(), slice.end());
    }
    return out;
}

Data buildXO(const std::vector<SliceLayout>& slices) {
    if (slices.size() == 1)
        return buildSlice(slices.front());
    std::vector<Data> built;
    for (const auto& layout : slices)
        built.push_back(buildSlice(layout));
    return assembleFat(built);
}

SliceLayout dialkitStubLayout(int generation) {
    SliceLayout layout = sliceLayout(12, 12, false);
    layout.dataSections = {"__dialkit"};
    layout.minimumOS = generation == 1 ? 0x00010000 : 0x00020000;
    layout.sdkVersion = layout.minimumOS;
    // The stub's code: it hands over to the watch-app host and returns.
    layout.code = Data(2048, 0);
    for (size_t i = 0; i < layout.code.size(); ++i)
        layout.code[i] = uint8_t((i * 13 + 0x5A * generation) & 0xFF);
    return layout;
}

Data fatRepeating(const Data& slice, uint32_t count) {
    Data out;
    putBE32(out, jqv::kXOFatMagic);
    putBE32(out, count);
    uint64_t offset = (8 + 20 * uint64_t(count) + kPage - 1) / kPage * kPage;
    for (uint32_t i = 0; i < count; ++i) {
        putBE32(out, slice[4] | slice[5] << 8 | slice[6] << 16 | uint32_t(slice[7]) << 24);
        putBE32(out, slice[8] | slice[9] << 8 | slice[10] << 16 | uint32_t(slice[11]) << 24);
        putBE32(out, uint32_t(offset));
        putBE32(out, uint32_t(slice.size()));
        putBE32(out, kFatAlignShift);
    }
    out.resize(offset, 0);
    out.insert(out.end(), slice.begin(), slice.end());
    return out;
}

void setFatArchOffset(Data& fat, uint32_t index, uint32_t offset) {
    size_t at = 8 + 20 * size_t(index) + 8;
    for (int i = 0; i < 4; ++i)
        fat[at + i] = uint8_t(offset >> (8 * (3 - i)));
}

Data headerAndCommandsOnly(const Data& slice) {
    bool is64 = slice[0] == 0xCF;
    size_t header = is64 ? jqv::kXOHeaderSize64 : jqv::kXOHeaderSize32;
    uint32_t sizeofcmds = slice[20] | slice[21] << 8 | slice[22] << 16 | uint32_t(slice[23]) << 24;
    return Data(slice.begin(), slice.begin() + long(header + sizeofcmds));
}

std::vector<Data> splitSlices(const Data& file) {
    auto image = jqv::XOImage::parse(file);
    if (!image)
        return {};
    std::vector<Data> out;
    for (const auto& slice : image->slices())
        out.emplace_back(file.begin() + long(slice.offset), file.begin() + long(slice.offset + slice.size));
    return out;
}

} // namespace xosign

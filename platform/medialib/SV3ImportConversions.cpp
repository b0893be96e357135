/*
 * Holds the fixed tables and small pure functions that turn values from import sources into the
 * library's own numbers: property keys to content codes, kind names to kind numbers, protocol
 * media types to media-type bits, and 1904-based times to 2001-based ones. The table lookups
 * answer 0 for input they don't know, so a caller treats 0 as "no mapping". Two predicates derive
 * playback defaults from media-type bits. The random id generator stands apart from the tables and
 * keeps no state here.
 */
#include "platform/medialib/SV3ImportConversions.h"

#include "platform/foundation/Uuid.h"

#include <cstring>

namespace platform::medialib {

namespace {

// The parameter is an array of exactly five chars, four letters and the terminating null, so a
// literal of another length does not compile.
constexpr uint32_t C(const char (&code)[5]) {
    return SV3FourCharCode(code);
}

// clang-format off
// In key order. The codes the payloads of the import sources are known to use are theirs; the
// rest are ours ('sv..').
constexpr SV3QTAPCodeRow kCodes[] = {
    {0x1000001, C("aeMk")}, {0x1000015, C("svDN")}, {0x1000016, C("svTN")},
    {0x100001a, C("svXS")}, {0x100001e, C("svCo")}, {0x100001f, C("svDC")},
    {0x2000001, C("svTi")}, {0x2000002, C("svST")}, {0x2000005, C("astm")},
    {0x2000006, C("svYr")}, {0x2000008, C("asls")}, {0x200000b, C("svDM")},
    {0x200000c, C("svM2")}, {0x200000d, C("svCR")}, {0x200000e, C("svCL")},
    {0x200000f, C("svUD")}, {0x200001a, C("svLK")}, {0x3000002, C("asbr")},
    {0x3000003, C("ascd")}, {0x3000004, C("ascs")}, {0x3000005, C("asdk")},
    {0x3000006, C("asul")}, {0x3000007, C("aeGU")}, {0x3000009, C("asfm")},
    {0x300000a, C("aeGH")}, {0x300000b, C("aeGE")}, {0x300000c, C("aeGD")},
    {0x300000d, C("aeGR")}, {0x300000f, C("asrv")}, {0x3000010, C("assr")},
    {0x3000013, C("aeNV")}, {0x5000001, C("svUR")}, {0x5000004, C("svPC")},
    {0x5000006, C("svHP")}, {0x5000007, C("svDP")}, {0x5000008, C("svDS")},
    {0x500000b, C("svSC")}, {0x500000d, C("svRB")}, {0x500000f, C("svHi")},
    {0x5000011, C("svLS")}, {0x5000013, C("svRD")}, {0x6000001, C("svSI")},
    {0x6000006, C("svPH")}, {0x6000009, C("svLT")}, {0x600000b, C("svCS")},
    {0x600000d, C("svHC")}, {0x6000010, C("svAc")}, {0x6000012, C("svFa")},
    {0x6000013, C("svPT")}, {0x6000014, C("aeDV")}, {0x6000015, C("aeDP")},
    {0x6000016, C("aeK1")}, {0x6000018, C("svPD")}, {0x6000019, C("svRl")},
    {0x600001c, C("aeCu")}, {0x6000029, C("svSS")}, {0x6000031, C("svPE")},
    {0x7000001, C("aeHD")}, {0x7000002, C("svRe")}, {0x7000003, C("svCh")},
    {0x7000012, C("svRP")}, {0x7000013, C("svRS")}, {0x8000001, C("svCD")},
    {0xa000001, C("svAr")}, {0xa000003, C("svAA")}, {0xa000004, C("svAl")},
    {0xa000005, C("svCm")}, {0xa000006, C("svGe")}, {0xa00001a, C("svAD")},
    {0xb000001, C("miid")}, {0xb000003, C("svPK")}, {0xb000004, C("svCC")},
    {0xb000005, C("svPM")}, {0xb000006, C("svPL")}, {0xb000008, C("svPN")},
    {0xb00000c, C("svEd")}, {0xb000013, C("svHd")}, {0xb000015, 0x668D6368},
    {0xb000018, C("aeSG")}, {0xb00001f, C("aeSP")}, {0xb000020, C("svCI")},
    {0xb000021, C("svSo")}, {0xb000029, C("svGI")}, {0xb000038, C("aePK")},
};
// clang-format on

struct KindName {
    // Matched as a whole and case-sensitively: "Audiobook" gives 49, while "audiobook" finds no
    // row and gives 0.
    const char* name;
    int64_t kind;
};
constexpr KindName kKinds[] = {
    {"MPEG audio file", 42},
    {"AAC audio file", 12},
    {"Protected AAC audio file", 13},
    {"Matched AAC audio file", 14},
    {"Cloud AAC audio file", 15},
    {"Lossless audio file", 26},
    {"MPEG-4 video file", 3},
    {"Protected MPEG-4 video file", 5},
    {"AAX audiobook", 35},
    {"Audiobook", 49},
    {"EPUB book", 51},
    {"PDF document", 55},
};

// Indexed by the protocol number, so the position of an entry is its meaning and a new one belongs
// at the end. Two entries combine bits: 4 gives 0x408, music video with song, and 9 gives 0x104,
// video podcast with podcast.
constexpr uint32_t kProtocolMediaTypes[] = {
    0,      // 0 unknown
    0x8,    // 1 song
    0x2,    // 2 audiobook
    0x4,    // 3 podcast
    0x408,  // 4 music video
    0x800,  // 5 movie
    0x200,  // 6 TV show
    0x2000, // 7 home video
    0x10,   // 8 voice memo
    0x104,  // 9 video podcast
};

// The bits add up to 0x2A06. A music video (0x408) shares none of them, while a video podcast
// (0x104) matches through its podcast bit.
constexpr uint32_t kSpokenOrVideo = SV3MediaTypeAudiobook | SV3MediaTypePodcast |
                                    SV3MediaTypeTVShow | SV3MediaTypeMovie | SV3MediaTypeHomeVideo;

} // namespace

std::span<const SV3QTAPCodeRow> SV3QTAPCodeTable() {
    return kCodes;
}

uint32_t SV3QTAPCodeForImportPropertyKey(SVImportPropertyKey key) {
    // A linear scan, so this lookup does not depend on the order of the rows.
    for (const auto& row : kCodes)
        if (row.key == key)
            return row.code;
    return 0;
}

int64_t SV3KindForString(std::string_view kind) {
    for (const auto& row : kKinds)
        if (kind == row.name)
            return row.kind;
    return 0;
}

uint32_t SV3SVMediaTypeForProtocolMediaType(int32_t protocolMediaType) {
    // The sign is tested before the cast to size_t. Negative numbers and those above 9 give 0, the
    // same answer as entry 0.
    if (protocolMediaType < 0 || size_t(protocolMediaType) >= std::size(kProtocolMediaTypes))
        return 0;
    return kProtocolMediaTypes[protocolMediaType];
}

double SV3BQAbsoluteTimeFromUInt32HoxelTime(uint32_t seconds) {
    // A double holds each 32-bit count exactly. 3061152000 becomes 0.0 and earlier times become
    // negative; an input of 0 gets no special treatment and gives -3061152000.0.
    return double(seconds) - SV3HoxelTimeOfLibraryEpoch;
}

bool SV3ImportDefaultExcludeFromShuffle(uint32_t mediaType) {
    // A voice memo (0x10) is excluded here but is not in the bookmark mask below. One matching bit
    // is enough, whatever else is set.
    return (mediaType & (kSpokenOrVideo | SV3MediaTypeVoiceMemo)) != 0;
}

bool SV3ImportDefaultRememberBookmarkTime(uint32_t mediaType) {
    return (mediaType & kSpokenOrVideo) != 0;
}

int64_t SV3CreateIntegerUUID() {
    for (;;) {
        const Uuid uuid = Uuid::random();
        uint64_t value = 0;
        std::memcpy(&value, uuid.bytes().data(), sizeof value);
        // The first eight bytes of the UUID serve as a number. Shifting right by one clears the
        // top bit, so the cast cannot give a negative id; the one remaining bad value, 0, sends
        // the loop round for another UUID.
        const int64_t id = int64_t(value >> 1);
        if (id != 0)
            return id;
    }
}

} // namespace platform::medialib

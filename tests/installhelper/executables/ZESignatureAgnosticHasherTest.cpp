#include "installhelper/executables/ZESignatureAgnosticHasher.h"
#include "tests/installhelper/executables/XOTestFiles.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/XOBuilder.h"

#include <gtest/gtest.h>

namespace {

using platform::Data;
using Hasher = ZESignatureAgnosticHasher;

const uint64_t kKey12_9 = Hasher::packedNumberForCPUType(12, 9);
const uint64_t kKey12_12 = Hasher::packedNumberForCPUType(12, 12);

Data signedWith(const Data& file, const std::string& signingId, int entitlementCount) {
    xosign::SignParams params;
    params.signingId = signingId;
    platform::Dictionary entitlements;
    for (int i = 0; i < entitlementCount; ++i)
        entitlements["com.velbin.test.entitlement-" + std::to_string(i)] = true;
    params.entitlements = entitlements;
    auto signedFile = xosign::signExecutable(file, params);
    EXPECT_TRUE(signedFile.ok());
    return signedFile.ok() ? *signedFile : Data{};
}

Data twoSlices(std::vector<std::string> sectionsOfSecond = {"__dialkit"}) {
    auto first = xosign::sliceLayout(12, 9, false), second = xosign::sliceLayout(12, 12, true);
    first.dataSections = {"__dialkit"};
    second.dataSections = std::move(sectionsOfSecond);
    return xosign::buildXO({first, second});
}

// Position of the first load command with this number in a little-endian slice.
size_t commandAt(const Data& slice, uint32_t number) {
    size_t at = slice[0] == 0xCF ? 32 : 28;
    while (at + 8 <= slice.size() && ZEXOReadWord(slice, at) != number)
        at += ZEXOReadWord(slice, at + 4);
    return at;
}

struct HashRun {
    bool ok = false;
    platform::Error error;
    Hasher::Hashes hashes;
    bool hasNamedSection = false;
};

HashRun hash(const std::string& path, std::optional<std::string> section = std::nullopt) {
    Hasher hasher(path, std::move(section));
    HashRun run;
    run.ok = hasher.performHashWithError(&run.error);
    run.hashes = hasher.hashes();
    run.hasNamedSection = hasher.hasNamedSection();
    EXPECT_EQ(hasher.fd(), -1);
    return run;
}

TEST(ZESignatureAgnosticHasherTest, DigestsIgnoreTheSignatureOnly) {
    xotest::XOFiles files;
    Data file = twoSlices();
    Data once = signedWith(file, "com.velbin.short", 0);
    Data twice = signedWith(once, "com.velbin.a-much-longer-signing-identifier", 40);
    ASSERT_NE(once.size(), twice.size());
    HashRun a = hash(files.write("once", once)), b = hash(files.write("twice", twice));
    HashRun plain = hash(files.write("unsigned", file));
    ASSERT_TRUE(a.ok) << a.error.description();
    ASSERT_TRUE(b.ok) << b.error.description();
    ASSERT_EQ(a.hashes.size(), 2u);
    EXPECT_EQ(a.hashes, b.hashes);
    EXPECT_EQ(a.hashes, plain.hashes);
    EXPECT_EQ(a.hashes.at(kKey12_9).size(), 20u);

    // One byte of the second slice's code, outside the four ranges.
    Data changed = twice;
    auto slices = xosign::splitSlices(twice);
    size_t secondStart = size_t(std::search(twice.begin() + 1, twice.end(), slices[1].begin(),
                                            slices[1].begin() + 64) - twice.begin());
    changed[secondStart + commandAt(slices[1], 0x30) + 200] ^= 1;
    HashRun c = hash(files.write("changed", changed));
    ASSERT_TRUE(c.ok) << c.error.description();
    EXPECT_EQ(c.hashes.at(kKey12_9), b.hashes.at(kKey12_9));
    EXPECT_NE(c.hashes.at(kKey12_12), b.hashes.at(kKey12_12));
}

TEST(ZESignatureAgnosticHasherTest, NamedSectionInEverySlice) {
    xotest::XOFiles files;
    std::string both = files.write("both", twoSlices());
    std::string oneLacks = files.write("one", twoSlices({"__other"}));
    EXPECT_FALSE(hash(both).hasNamedSection);
    EXPECT_TRUE(hash(both, "__dialkit").hasNamedSection);
    EXPECT_FALSE(hash(oneLacks, "__dialkit").hasNamedSection);
    EXPECT_TRUE(hash(oneLacks, "__other").ok);
}

TEST(ZESignatureAgnosticHasherTest, RefusesWhatItCannotHashSafely) {
    xotest::XOFiles files;
    Data thin = xosign::buildSlice(xosign::sliceLayout(12, 12, false));
    Data bigCommands = thin;
    bigCommands[20] = 0x01, bigCommands[21] = 0x10; // 4,097
    Data noSignature = thin;
    noSignature[commandAt(thin, 29)] = 0x7F;
    auto library = xosign::sliceLayout(12, 12, false);
    library.fileType = 6;
    Data swapped = thin;
    for (size_t at = 0; at < 28; at += 4)
        std::swap(swapped[at], swapped[at + 3]), std::swap(swapped[at + 1], swapped[at + 2]);
    Data mismatched = xosign::buildXO({xosign::sliceLayout(12, 9, false), xosign::sliceLayout(12, 12, false)});
    mismatched[8 + 20 + 7] = 11; // the second entry claims subtype 11
    Data signatureFirst = thin;
    size_t linkedit = commandAt(thin, 1);
    while (std::string(reinterpret_cast<const char*>(&thin[linkedit + 8]), 10) != "__LINKEDIT")
        linkedit += ZEXOReadWord(thin, linkedit + 4);
    size_t signature = commandAt(thin, 29);
    std::copy(thin.begin() + long(signature), thin.begin() + long(signature + 16),
              signatureFirst.begin() + long(linkedit));
    std::copy(thin.begin() + long(linkedit), thin.begin() + long(signature),
              signatureFirst.begin() + long(linkedit + 16));
    Data shortSegment = thin;
    shortSegment[28 + 4] = 24; // the first segment holds only its name

    struct Case {
        const char* name;
        Data bytes;
        const char* description;
    } cases[] = {
        {"duplicate slice keys", xosign::buildXO({xosign::sliceLayout(12, 9, false), xosign::sliceLayout(12, 9, true)}),
         "Already have an entry in hashes dictionary for key "},
        {"commands over 4,096 bytes", bigCommands, "Invalid xo_header.sizeofcmds in "},
        {"unsigned", noSignature, "Failed to find LC_CODE_SIGNATURE load command in "},
        {"a library", xosign::buildSlice(library), "XO header specified unknown filetype 6"},
        // The file type is checked first, as stored.
        {"other byte order", swapped, "XO header specified unknown filetype 33554432"},
        {"entry and header disagree", mismatched,
         "Mismatched cpusubtype between fat_arch and xo_header: fa: 11, mh: 12"},
        {"signature before __LINKEDIT", signatureFirst,
         "__LINKEDIT segment found after LC_CODE_SIGNATURE load command in "},
        {"segment shorter than its fields", shortSegment, "Load command 0 exceeds bounds in "},
        {"not an XO", Data(64, 'x'), "Could not iterate slices in xo "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HashRun run = hash(files.write("bad", c.bytes), "__dialkit");
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error.domain(), "ZEInstallerErrorDomain");
        EXPECT_EQ(run.error.code(), 73);
        EXPECT_EQ(run.error.localizedDescription().find(c.description), 0u)
            << run.error.localizedDescription();
    }
    Hasher direct(files.dir().file("bad"), std::nullopt);
    platform::Error error;
    EXPECT_FALSE(direct._hashSliceAtOffset(0, swapped.size(), swapped, nullptr, &error));
    EXPECT_EQ(error.localizedDescription(),
              "Header magic indicates non-native-endian slice; that's not allowed.");

    HashRun missing = hash(files.dir().file("missing"));
    EXPECT_EQ(missing.error.code(), 73);
    ASSERT_TRUE(missing.error.underlyingError());
    EXPECT_EQ(missing.error.underlyingError()->code(), ENOENT);
}

// Signature data that starts inside the load commands overlaps the ranges before it: the
// hash goes on from the end of the commands, in step with the file, and covers the rest.
TEST(ZESignatureAgnosticHasherTest, OverlappingRangesKeepTheFileInStep) {
    xotest::XOFiles files;
    Data thin = xosign::buildSlice(xosign::sliceLayout(12, 12, false));
    size_t signature = commandAt(thin, 29);
    uint32_t sizeofcmds = ZEXOReadWord(thin, 20);
    for (int i = 0; i < 4; ++i)
        thin[signature + 8 + i] = uint8_t(sizeofcmds >> (8 * i)), thin[signature + 12 + i] = 0;
    thin[signature + 12] = 8; // 8 bytes, ending inside the commands
    HashRun run = hash(files.write("overlap", thin));
    ASSERT_TRUE(run.ok) << run.error.description();
    Data changed = thin;
    changed.back() ^= 1;
    EXPECT_NE(hash(files.write("changed", changed)).hashes, run.hashes);
}

TEST(ZESignatureAgnosticHasherTest, PackedKeysRoundTrip) {
    uint64_t key = Hasher::packedNumberForCPUType(-1, 0x80000002);
    EXPECT_EQ(key, 0xFFFFFFFF80000002ull);
    int32_t type = 0, subtype = 0;
    Hasher::unpackPackedCpuTypeAndSubType(key, &type, &subtype);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(subtype, int32_t(0x80000002));
}

} // namespace

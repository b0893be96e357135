#include <gtest/gtest.h>

#include "platform/jqv/Certificate.h"
#include "platform/jqv/JQVError.h"
#include "platform/jqv/SignatureBlob.h"
#include "platform/jqv/XOImage.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/TestCertificates.h"
#include "tools/xosign/XOBuilder.h"

#include <cstring>

using namespace platform;
using namespace platform::jqv;

namespace {

void put32(Data& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = uint8_t(v >> (8 * i));
}

void putBE32(Data& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = uint8_t(v >> (24 - 8 * i));
}

Data thin() {
    return xosign::buildXO({xosign::SliceLayout{}});
}

Data fat() {
    return xosign::buildXO({xosign::sliceLayout(12, 9, false), xosign::sliceLayout(16777228, 0, true)});
}

// Offset of the first load command of a 32-bit thin slice.
constexpr size_t kFirstCommand = kXOHeaderSize32;

} // namespace

TEST(JQVErrorTest, CodesAndTheirTexts) {
    EXPECT_EQ(kJQVErrorResultsUnusable, 0xE8008001u);
    EXPECT_EQ(posixError(2), 0x0000C002u);
    const struct {
        uint32_t code;
        std::string text;
    } cases[] = {
        {kJQVErrorResultsUnusable, "The validation results are unusable"},
        {kJQVErrorCodeModified, "The code was modified after it was signed"},
        {posixError(2), std::string("POSIX error 2 (") + std::strerror(2) + ")"},
        {5, "Unknown JQV error: 0x00000005"},
        {jqvError(0x3FFF), "Unknown JQV error: 0xe800bfff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(JQVCopyErrorStringForErrorCode(c.code), c.text);
    }
}

TEST(CertificateTest, SubjectSummaryAndEveryOrganization) {
    auto key = xosign::generateKey();
    ASSERT_TRUE(key);
    auto two = xosign::issueCertificate({"Signer Name", {"First Org", "Second Org"}, {}}, *key, nullptr);
    auto none = xosign::issueCertificate({"", {}, {}}, *key, nullptr);
    ASSERT_TRUE(two && none);
    auto cert = Certificate::createWithData(two->chain.front());
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->subjectSummary(), "Signer Name");
    EXPECT_EQ(cert->organizations(), (std::vector<std::string>{"First Org", "Second Org"}));
    EXPECT_FALSE(cert->hasExtendedKeyUsage(kSoftwareSigningUsage));

    auto bare = Certificate::createWithData(none->chain.front());
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->subjectSummary());
    EXPECT_TRUE(bare->organizations().empty());

    Data trailing = two->chain.front();
    trailing.push_back(0);
    EXPECT_FALSE(Certificate::createWithData(trailing));
    EXPECT_FALSE(Certificate::createWithData(Data(40, 0x30)));
    EXPECT_FALSE(Certificate::createWithData({}));
}

TEST(XOImageTest, ReadsThinAndFatSlices) {
    auto image = XOImage::parse(fat());
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isFat());
    ASSERT_EQ(image->slices().size(), 2u);
    EXPECT_EQ(image->slices()[1].cpuType, 16777228u);
    EXPECT_TRUE(image->slices()[1].is64);
    EXPECT_TRUE(image->slices()[0].codeSignatureCommand);
    auto one = XOImage::parse(thin());
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->isFat());
}

TEST(XOImageTest, RefusesBytesThatLieAboutTheirLayout) {
    const struct {
        const char* name;
        std::function<Data()> bytes;
    } cases[] = {
        {"too short", [] { return Data{0xCE, 0xFA}; }},
        {"unknown magic", [] { Data d = thin(); put32(d, 0, 0x12345678); return d; }},
        {"other byte order", [] { Data d = thin(); put32(d, 0, kXOMagic32Swapped); return d; }},
        {"commands past the slice", [] { Data d = thin(); put32(d, 20, 0x7FFFFF00); return d; }},
        {"more commands than their size holds", [] { Data d = thin(); put32(d, 16, 1000); return d; }},
        {"command of size 0", [] { Data d = thin(); put32(d, kFirstCommand + 4, 0); return d; }},
        {"command past the command area",
         [] { Data d = thin(); put32(d, kFirstCommand + 4, 0x10000); return d; }},
        {"segment shorter than its fixed part",
         [] { Data d = thin(); put32(d, kFirstCommand + 4, 16); return d; }},
        {"truncated after the header", [] { Data d = thin(); d.resize(60); return d; }},
        {"fat without archs", [] { Data d = fat(); putBE32(d, 4, 0); return d; }},
        {"fat with too many archs", [] { Data d = fat(); putBE32(d, 4, 1025); return d; }},
        {"fat arch beyond the file", [] { Data d = fat(); putBE32(d, 16, 0x7FFFFFFF); return d; }},
        {"fat arch offset inside the table", [] { Data d = fat(); putBE32(d, 16, 4); return d; }},
        {"fat arch disagrees with its header", [] { Data d = fat(); putBE32(d, 8, 7); return d; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = XOImage::parse(c.bytes());
        ASSERT_FALSE(image);
        EXPECT_EQ(uint32_t(image.error().code()), kJQVErrorExecutableMalformed);
    }
}

TEST(XOImageTest, CodeSignatureCommandMustBeSixteenBytesAndNameDataInsideTheSlice) {
    Data d = thin();
    auto image = XOImage::parse(d);
    ASSERT_TRUE(image);
    size_t cmd = *image->slices()[0].codeSignatureCommand;
    Data wrongSize = d;
    put32(wrongSize, cmd + 4, 24);
    Data outside = d;
    put32(outside, cmd + 12, 64);
    Data insideCommands = d;
    put32(insideCommands, cmd + 8, 8);
    for (const auto* bytes : {&wrongSize, &outside, &insideCommands})
        EXPECT_FALSE(XOImage::parse(*bytes));
}

TEST(SignatureBlobTest, DecodeRefusesDamagedBlobs) {
    auto file = xosign::signExecutable(thin(), {"com.velbin.x", Dictionary{{"a", true}}, {}, {}});
    ASSERT_TRUE(file);
    auto image = XOImage::parse(*file);
    auto span = sliceSignatureData(*file, image->slices()[0]);
    Data blob(span.begin(), span.end());
    ASSERT_TRUE(SignatureBlob::decode(blob));
    for (size_t cut : {size_t(0), size_t(4), size_t(8), size_t(20), blob.size() / 2}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(SignatureBlob::decode(Data(blob.begin(), blob.begin() + long(cut))));
    }
    Data longer = blob;
    longer[4] = 0x7F;
    EXPECT_FALSE(SignatureBlob::decode(longer));
}

TEST(XOImageTest, CodeHashLeavesOutExactlyWhatANewSignatureRewrites) {
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "64-bit" : "32-bit");
        auto file = xosign::signExecutable(xosign::buildXO({xosign::sliceLayout(12, 9, is64)}),
                                           {"com.velbin.x", {}, {}, {}});
        ASSERT_TRUE(file);
        auto image = XOImage::parse(*file);
        ASSERT_TRUE(image);
        const XOSlice slice = image->slices()[0];
        auto hash = sliceCodeHash(*file, slice);
        ASSERT_TRUE(hash);
        auto hashWithByteChanged = [&](uint64_t at) {
            Data changed = *file;
            changed[at] ^= 0x01;
            auto reread = XOImage::parse(changed);
            return reread ? *sliceCodeHash(changed, reread->slices()[0]) : Data();
        };
        uint64_t word = is64 ? 8 : 4;
        EXPECT_EQ(hashWithByteChanged(*slice.linkeditVmsizeField + word - 1), *hash);
        EXPECT_EQ(hashWithByteChanged(*slice.linkeditFilesizeField), *hash);
        EXPECT_EQ(hashWithByteChanged(slice.signatureOffset + slice.signatureSize - 1), *hash);
        EXPECT_NE(hashWithByteChanged(*slice.linkeditVmsizeField + word), *hash);
        EXPECT_NE(hashWithByteChanged(*slice.linkeditFilesizeField - 1), *hash);
        EXPECT_NE(hashWithByteChanged(slice.signatureOffset - 1), *hash);
    }
}

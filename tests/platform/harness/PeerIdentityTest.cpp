// What a service started by svcmgr sees of its clients: the identifier and entitlements of a
// verified signature, and nothing for a client that is unsigned, signed with a key the device
// does not trust, or altered after signing, whatever the client says about itself.
#include "platform/codesign/ElfSectionReader.h"
#include "platform/codesign/SignatureBlob.h"
#include "tests/platform/harness/HarnessTestPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace harnesstest {
namespace {

using platform::Dictionary;

const char* const kSignedIdentifier = "com.velbin.test.harness-client";

// Where in the signature section a patched copy gets its changed byte.
enum class Spot { None, Payload, Hash, Signature };

platform::Data readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return platform::Data(std::istreambuf_iterator<char>(in), {});
}

uint64_t offsetOf(const platform::Data& file, Spot spot) {
    using platform::codesign::SignatureBlob;
    auto elf = platform::codesign::ElfSectionReader::parse(file);
    if (!elf)
        throw std::runtime_error(elf.error().description());
    auto section = elf->find(platform::codesign::kSignatureSectionName);
    if (!section)
        throw std::runtime_error(section.error().description());
    auto blob = SignatureBlob::decode(std::span(file).subspan(section->offset, section->size));
    if (!blob)
        throw std::runtime_error(blob.error().description());
    const uint64_t payload = section->offset + SignatureBlob::kHeaderSize;
    const uint64_t hash = payload + blob->payload.size();
    switch (spot) {
    case Spot::Payload:
        return payload + blob->payload.size() / 2;
    case Spot::Hash:
        return hash + SignatureBlob::kHashSize / 2;
    case Spot::Signature:
        return hash + SignatureBlob::kHashSize + SignatureBlob::kSignatureSize / 2;
    case Spot::None:
        break;
    }
    return 0;
}

class PeerIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.addService(echoServiceDefinition()).ok());
        ASSERT_TRUE(device_.start().ok());
    }

    // A copy of the signed client, with one byte of its signature section changed.
    std::string copyOfSignedClient(const std::string& name, Spot spot) {
        const std::string path = copies_.file(name);
        std::filesystem::copy_file(signedClientPath(), path);
        if (spot == Spot::None)
            return path;
        platform::Data bytes = readBytes(path);
        bytes[offsetOf(bytes, spot)] ^= 0x5a;
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    testsupport::Device device_{{.longRoot = true}};
    testsupport::TempDir copies_{"harness-copies"};
};

TEST_F(PeerIdentityTest, ServiceSeesOnlyWhatAVerifiedSignatureSays) {
    const Dictionary granted{{"com.velbin.test.harness", true},
                             {"com.velbin.test.harness.role", "echo"}};
    struct Case {
        const char* name;
        std::string program;
        bool claim;
        std::optional<std::string> identifier;
        Dictionary entitlements;
    };
    const Case cases[] = {
        {"signed", signedClientPath(), false, kSignedIdentifier, granted},
        {"signed, claiming more", signedClientPath(), true, kSignedIdentifier, granted},
        {"copy of the signed one", copyOfSignedClient("copy", Spot::None), false, kSignedIdentifier,
         granted},
        {"unsigned", clientPath(), false, std::nullopt, {}},
        {"unsigned, claiming", clientPath(), true, std::nullopt, {}},
        {"signed with another key", otherKeyClientPath(), false, std::nullopt, {}},
        {"patched payload", copyOfSignedClient("payload", Spot::Payload), false, std::nullopt, {}},
        {"patched hash", copyOfSignedClient("hash", Spot::Hash), false, std::nullopt, {}},
        {"patched signature",
         copyOfSignedClient("signature", Spot::Signature),
         true,
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"peer"};
        if (c.claim)
            args.push_back("--claim");
        ClientReport report = runClient(device_, c.program, args);
        const Dictionary& seen = report.reply;
        ASSERT_NE(seen.find("pid"), seen.end());
        EXPECT_EQ(seen.at("pid").asInt(), report.pid) << "the server saw this very client";
        EXPECT_EQ(seen.at("uid").asInt(), int64_t(::geteuid()));
        auto identifier = seen.find("identifier");
        EXPECT_EQ(identifier == seen.end() ? std::nullopt
                                           : std::optional(identifier->second.asString()),
                  c.identifier);
        EXPECT_EQ(seen.at("entitlements"), platform::Value(c.entitlements));
    }
}

} // namespace
} // namespace harnesstest

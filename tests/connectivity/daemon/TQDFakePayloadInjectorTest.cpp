// Payloads the private client injects, as the daemon's receiving side gets them.
#include "connectivity/daemon/TQDFakePayloadInjector.h"

#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPConstants.h"
#include "platform/sandboxtoken/SandboxExtension.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"
#include "platform/tetherlink/TQHelpers.h"
#include "tests/support/Device.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace connectivity;
using platform::Data;
using platform::Dictionary;
using platform::Error;
namespace hop = platform::hop;
namespace fs = std::filesystem;

struct Delivered {
    std::optional<hop::HOPProtobuf> protobuf;
    std::string url;
    Dictionary metadata;
    hop::HOPMessageContext context;
};

class TQDFakePayloadInjectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temporary_);
        fs::create_directories(documents_);
        TQDFakePayloadInjector::Target target;
        target.incomingProtobuf = [this](const hop::HOPProtobuf& p, const hop::HOPMessageContext& c) {
            delivered.push_back({p, {}, {}, c});
        };
        target.incomingResource = [this](const std::string& url, const Dictionary& m, const hop::HOPMessageContext& c) {
            delivered.push_back({std::nullopt, url, m, c});
        };
        injector_ = std::make_unique<TQDFakePayloadInjector>(std::move(target), temporary_ + "/");
    }
    std::optional<Error> inject(const std::string& type, std::optional<Data> clientData = std::nullopt,
                                std::optional<std::string> resource = std::nullopt,
                                std::optional<std::string> token = std::nullopt) {
        std::optional<Error> result;
        bool done = false;
        injector_->fakeIncomingPayload("com.example.phone", type, clientData, resource, token, getpid(),
                                       [&](const std::optional<Error>& e) {
                                           result = e;
                                           done = true;
                                       });
        EXPECT_TRUE(done);
        return result;
    }
    static Data userInfo(const std::string& value) {
        auto data = platform::tetherlink::TQDataFromUserInfo(Dictionary{{"key", value}});
        return data ? *data : Data{};
    }

    testsupport::Device device_;
    std::string temporary_ = device_.hostPath("/private/tmp/tetherd");
    std::string documents_ = device_.hostPath("/private/var/mobile/Documents");
    std::unique_ptr<TQDFakePayloadInjector> injector_;
    std::vector<Delivered> delivered;
};

TEST_F(TQDFakePayloadInjectorTest, AContextAndAComplicationArriveAsTheirPhoneMessagesUnderANewIdentifier) {
    EXPECT_FALSE(inject("appcontext", Data{'c'}));
    EXPECT_FALSE(inject("complication", userInfo("v")));
    ASSERT_EQ(delivered.size(), 2u);
    ASSERT_TRUE(delivered[0].protobuf && delivered[1].protobuf);
    EXPECT_EQ(delivered[0].protobuf->type, 3);
    auto context = TQDProtoApplicationContext::initWithData(delivered[0].protobuf->data);
    ASSERT_TRUE(context && context->clientData());
    EXPECT_EQ(*context->clientData(), Data{'c'});
    EXPECT_EQ(delivered[1].protobuf->type, 9);
    auto transfer = platform::tetherlink::TQDProtoUserInfoTransfer::initWithData(delivered[1].protobuf->data);
    ASSERT_TRUE(transfer && transfer->transferIdentifier());
    EXPECT_EQ(*transfer->transferIdentifier(), delivered[1].context.outgoingResponseIdentifier);
    for (const auto& d : delivered) {
        EXPECT_EQ(d.context.serviceIdentifier, "com.example.phone");
        EXPECT_EQ(d.context.fromID, hop::HOPDefaultPairedDevice);
        EXPECT_TRUE(platform::Uuid::parse(d.context.outgoingResponseIdentifier));
        EXPECT_FALSE(d.protobuf->isResponse);
    }
    EXPECT_NE(delivered[0].context.outgoingResponseIdentifier, delivered[1].context.outgoingResponseIdentifier);
}

TEST_F(TQDFakePayloadInjectorTest, BadTypesTokensAndUserInfoGetTheirErrorAndDeliverNothing) {
    const std::string file = documents_ + "/file.data";
    ASSERT_TRUE(platform::writeFileAtomically(file, "file"));
    struct Case {
        const char* type;
        std::optional<Data> clientData;
        std::optional<std::string> resource, token;
        int code;
    };
    const Case cases[] = {
        {"bogus", Data{1}, std::nullopt, std::nullopt, EINVAL},
        {"file", std::nullopt, file, std::string("not-a-token"), EACCES},
        {"file", std::nullopt, std::nullopt, std::nullopt, EACCES},
        {"userinfo", std::nullopt, std::nullopt, std::nullopt, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto error = inject(c.type, c.clientData, c.resource, c.token);
        ASSERT_TRUE(error);
        if (c.code) {
            EXPECT_EQ(error->code(), c.code);
        }
    }
    EXPECT_TRUE(inject("userinfo", Data{0xff, 0x00}));
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(fs::is_empty(temporary_));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(TQDFakePayloadInjectorTest, AFileWithItsTokenArrivesAsACopyWithItsUserInfo) {
    const std::string file = documents_ + "/file.data";
    ASSERT_TRUE(platform::writeFileAtomically(file, "file"));
    auto token = platform::sandboxtoken::SandboxExtension::issueFileToken(file);
    ASSERT_TRUE(token.ok());
    EXPECT_FALSE(inject("file", Data{'u'}, file, *token));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(platform::getOr<int64_t>(delivered[0].metadata, "t", 0), 1);
    EXPECT_EQ(platform::getOr<Data>(delivered[0].metadata, "u", {}), Data{'u'});
    EXPECT_NE(delivered[0].url, file);
    auto copied = platform::readFile(delivered[0].url);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(*copied, "file");
    EXPECT_TRUE(fs::exists(file));
    // A token answers once.
    EXPECT_TRUE(inject("file", Data{'u'}, file, *token));
}

TEST_F(TQDFakePayloadInjectorTest, UserInfoInjectionsEachGetAFileOfTheirOwn) {
    EXPECT_FALSE(inject("userinfo", userInfo("one")));
    EXPECT_FALSE(inject("userinfo", userInfo("two")));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_NE(delivered[0].url, delivered[1].url);
    for (const auto& d : delivered) {
        EXPECT_EQ(platform::getOr<int64_t>(d.metadata, "t", 0), 2);
        auto bytes = platform::readFile(d.url);
        ASSERT_TRUE(bytes);
        auto transfer = platform::tetherlink::TQDProtoUserInfoTransfer::initWithData(
            std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(transfer && transfer->transferIdentifier());
        EXPECT_EQ(*transfer->transferIdentifier(), d.context.outgoingResponseIdentifier);
    }
}

} // namespace

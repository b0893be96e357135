// What each payload type and each resource from the phone turns into.
#include "connectivity/daemon/TQDIncomingDispatcher.h"

#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "platform/tetherlink/TQError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace connectivity;
using platform::hop::HOPMessageContext;
using platform::hop::HOPProtobuf;

namespace {

class RecordingHandler : public TQDIncomingHandler {
public:
    std::vector<std::string> calls;
    std::shared_ptr<platform::tetherlink::TQMessageRequest> request;
    std::shared_ptr<platform::tetherlink::TQMessageResponse> response;
    bool inUse = false;

    void handleIncomingRequest(std::shared_ptr<platform::tetherlink::TQMessageRequest> r, const std::string& id,
                               bool isInUse) override {
        calls.push_back("request:" + id);
        request = r;
        inUse = isInUse;
    }
    void handleIncomingResponse(std::shared_ptr<platform::tetherlink::TQMessageResponse> r,
                                const std::string& id) override {
        calls.push_back("response:" + id);
        response = r;
    }
    void handleIncomingApplicationContext(const platform::Data&, const std::string& id, const OptionalString&) override {
        calls.push_back("context:" + id);
    }
    void handleCounterpartDaemonDidStart() override { calls.push_back("started"); }
    void handleDaemonClientsInformation(const TQDProtoDaemonClientsInformation&) override { calls.push_back("info"); }
    void handleIncomingUserInfoTransferProto(const platform::tetherlink::TQDProtoUserInfoTransfer&, const std::string&,
                                             const OptionalString&, const std::string& sendID) override {
        calls.push_back("userinfo-proto:" + sendID);
    }
    void handleFirstUnlockState(const platform::Data&) override { calls.push_back("unlock-state"); }
    void handleFirstUnlockRequest(const platform::Data&) override { calls.push_back("unlock-request"); }
    void handleFirstUnlockAck(const platform::Data&) override { calls.push_back("unlock-ack"); }
    void handleTwinstartComplicationsStartedWithIdentifier(const std::string& id) override {
        calls.push_back("twinstart:" + id);
    }
    void handleTwinstartComplicationsStartedAck(const TQDProtoTwinstartComplicationsStartedAck&,
                                                const std::string& id) override {
        calls.push_back("twinstart-ack:" + id);
    }
    void handleIncomingUserInfoURL(const std::string& url, const std::string&, const OptionalString&,
                                   const std::string&) override {
        calls.push_back("userinfo-url:" + url);
    }
    void handleIncomingFileURL(const std::string& url, const std::string&, const OptionalString&, const std::string&,
                               const platform::Dictionary&) override {
        calls.push_back("file-url:" + url);
    }
};

HOPMessageContext context() {
    HOPMessageContext c;
    c.serviceIdentifier = "com.example.phoneapp";
    c.outgoingResponseIdentifier = "OUT";
    c.incomingResponseIdentifier = "IN";
    return c;
}

std::vector<std::string> dispatched(uint16_t type, platform::Data bytes = {}) {
    RecordingHandler handler;
    TQDIncomingDispatcher::dispatchProtobuf(handler, HOPProtobuf{type, std::move(bytes), false}, context(), "PAIR");
    return handler.calls;
}

TEST(TQDIncomingDispatcherTest, EachTypeReachesItsHandlerAndUnknownOnesNone) {
    struct Case {
        uint16_t type;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, {"request:com.example.phoneapp"}}, {2, {"response:com.example.phoneapp"}},
        {3, {"context:com.example.phoneapp"}}, {4, {"started"}},
        {5, {"info"}},                          {9, {"userinfo-proto:OUT"}},
        {10, {"unlock-state"}},                 {11, {"unlock-request"}},
        {12, {"unlock-ack"}},                   {15, {"twinstart:OUT"}},
        {16, {"twinstart-ack:IN"}},             {6, {}},
        {0, {}},                                {999, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatched(c.type), c.calls) << c.type;
}

TEST(TQDIncomingDispatcherTest, ARequestCarriesItsOwnIdentifierAndCountsAsInUseWhenTheFieldIsAbsent) {
    RecordingHandler handler;
    TQDProtoMessageRequest proto;
    proto.setVersion(1);
    proto.setClientData(platform::Data{1, 2, 3});
    proto.setExpectsResponse(true);
    TQDIncomingDispatcher::dispatchProtobuf(handler, HOPProtobuf{1, proto.data(), false}, context(), "PAIR");
    ASSERT_TRUE(handler.request);
    EXPECT_EQ(handler.request->identifier, "OUT");
    EXPECT_EQ(handler.request->pairingID, "PAIR");
    EXPECT_EQ(handler.request->data, (platform::Data{1, 2, 3}));
    EXPECT_TRUE(handler.request->expectsResponse);
    EXPECT_TRUE(handler.inUse);

    // Bytes that do not parse arrive as a message with every field absent.
    TQDIncomingDispatcher::dispatchProtobuf(handler, HOPProtobuf{1, platform::Data{0xff, 0xff}, false}, context(),
                                            std::nullopt);
    EXPECT_TRUE(handler.request->data.empty());
    EXPECT_FALSE(handler.request->expectsResponse);
}

TEST(TQDIncomingDispatcherTest, AReplyAnswersTheRequestItNamesWithTheErrorOfItsCode) {
    RecordingHandler handler;
    TQDProtoMessageResponse proto;
    proto.setVersion(1);
    proto.setErrorCode(7007);
    TQDIncomingDispatcher::dispatchProtobuf(handler, HOPProtobuf{2, proto.data(), false}, context(), "PAIR");
    ASSERT_TRUE(handler.response);
    EXPECT_EQ(handler.response->identifier, "IN");
    ASSERT_TRUE(handler.response->error);
    EXPECT_EQ(handler.response->error->code(), 7007);

    proto.setErrorCode(0);
    TQDIncomingDispatcher::dispatchProtobuf(handler, HOPProtobuf{2, proto.data(), false}, context(), "PAIR");
    EXPECT_FALSE(handler.response->error);
}

TEST(TQDIncomingDispatcherTest, AResourceGoesByItsTypeAndBadMetadataIsDropped) {
    struct Case {
        platform::Dictionary metadata;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{{"t", int64_t(1)}}, {"file-url:/spool/x"}},
        {{{"t", int64_t(2)}}, {"userinfo-url:/spool/x"}},
        {{{"t", int64_t(3)}}, {}},
        {{{"t", std::string("1")}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        RecordingHandler handler;
        TQDIncomingDispatcher::dispatchResource(handler, "/spool/x", c.metadata, context(), "PAIR");
        EXPECT_EQ(handler.calls, c.calls);
    }
}

} // namespace

/*
 * Archives tetherlink objects and reads them back, then gives the same decoders wrong classes,
 * forged fields and broken bytes, which they must refuse. The template helpers turn archiver
 * results into plain data and pointers, so a refusal shows up as null. The later tests do the same
 * for messages in their wire coding, for replacing user info, and for a user-info transfer read
 * from a file, where a failure must leave old data alone or fill in an error.
 */
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQMessageRequest.h"
#include "platform/tetherlink/TQMessageResponse.h"
#include "platform/tetherlink/TQSessionFile.h"
#include "platform/tetherlink/TQSessionFileTransfer.h"
#include "platform/tetherlink/TQSessionState.h"
#include "platform/tetherlink/TQSessionUserInfoTransfer.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQValueCoding.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace platform;
using namespace platform::tetherlink;
namespace pa = platform::archiver;

// A failure is noted and gives empty data, so the test carries on without reading a missing
// result.
template <class T> Data archive(const std::shared_ptr<T>& object) {
    auto data = pa::JXKeyedArchiver::archivedDataWithRootObject(object);
    EXPECT_TRUE(data.ok());
    return data.ok() ? *data : Data{};
}

// Every decoding error becomes null: these tests ask whether an object is refused, not with which
// error.
template <class T> std::shared_ptr<T> unarchive(const Data& data) {
    auto object = pa::JXKeyedUnarchiver::unarchivedObjectOfClass<T>(data);
    return object.ok() ? *object : nullptr;
}

// Compares by value, through the operator== of each type. The assertion returns from this helper
// only, so one object that fails to come back doesn't keep the caller from trying the next.
template <class T> void expectRoundTrip(const std::shared_ptr<T>& object) {
    auto back = unarchive<T>(archive(object));
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *object);
}

Data userInfoData(Dictionary userInfo) {
    auto data = TQDataFromUserInfo(userInfo);
    EXPECT_TRUE(data.ok());
    return *data;
}

TEST(TQArchivedObjectsTest, EveryObjectRoundTripsWithAndWithoutItsOptionalFields) {
    auto response = TQMessageResponse::initWithPairingID("pair-1", "req-1", Data{1, 2}, true);
    // Set after creation, since the initializer takes no error; without it the round trip would
    // never cover that field.
    response->error = tqErrorWithCode(TQErrorNotReachable);
    auto file = TQSessionFile::initWithIdentifier("file-1", "Library/Tetherlink/p/Inbox/Files/file-1/a.txt");
    Error error;
    ASSERT_TRUE(file->updateUserInfoData(userInfoData({{"kind", "photo"}}), &error));
    auto transfer = TQSessionUserInfoTransfer::initWithTranferIdentifier("ui-1", "send-1", true);
    ASSERT_TRUE(transfer->updateUserInfoData(userInfoData({{"score", 3}}), &error));

    expectRoundTrip(TQMessageRequest::initWithPairingID("pair-1", "req-1", Data{9, 8, 7}, true, true));
    expectRoundTrip(TQMessageRequest::requestWithData({}, false, false));
    expectRoundTrip(response);
    expectRoundTrip(TQMessageResponse::initWithPairingID(std::nullopt, "req-2", std::nullopt, false));
    expectRoundTrip(TQSessionState::initWithReachable(true, false, "pair-1"));
    expectRoundTrip(TQSessionState::initWithReachable(false, true, std::nullopt));
    expectRoundTrip(file);
    expectRoundTrip(TQSessionFile::initWithFileURL("file-2", "/tmp/x.txt"));
    // The file carries the user info set above, so this also covers an object nested in another
    // with its optional data filled in.
    expectRoundTrip(TQSessionFileTransfer::initWithFile(file, "transfer-1"));
    expectRoundTrip(transfer);
    expectRoundTrip(TQSessionUserInfoTransfer::initWithTranferIdentifier("ui-2", std::nullopt, false));
}

TEST(TQArchivedObjectsTest, AResponseKeepsItsErrorCode) {
    auto response = TQMessageResponse::initWithPairingID("p", "r", std::nullopt, false);
    response->error = tqErrorWithCode(TQErrorStalePairingIdentifier);
    auto back = unarchive<TQMessageResponse>(archive(response));
    ASSERT_TRUE(back && back->error);
    // A code means something only within its domain, so both have to survive the archive.
    EXPECT_EQ(back->error->domain(), kTQErrorDomain);
    EXPECT_EQ(back->error->code(), TQErrorStalePairingIdentifier);
}

// An object of the right class name whose keys hold values of other classes, or lack the
// identifier the class cannot do without.
class ForgedObject : public pa::JXSecureCoding {
public:
    // Pairs a class name of the caller's choice with a function that writes whatever keys it
    // likes. The archive then claims to hold that class, and the real class's decoder has to cope
    // with the contents.
    ForgedObject(const char* className, std::function<void(pa::JXKeyedArchiver&)> encode)
        : className_(className), encode_(std::move(encode)) {}
    std::string_view classForCoder() const override { return className_; }
    void encodeWithCoder(pa::JXKeyedArchiver& coder) const override { encode_(coder); }

private:
    // Not owned: the string must outlive the object, as the literals passed in below do.
    const char* className_;
    std::function<void(pa::JXKeyedArchiver&)> encode_;
};

// Gives each type the same signature, so decoders of different types fit in one table.
template <class T> bool decodes(const Data& data) {
    return unarchive<T>(data) != nullptr;
}

TEST(TQArchivedObjectsTest, AnythingButTheDeclaredClassWithItsDeclaredFieldsIsRefused) {
    auto forged = [](const char* cls, std::function<void(pa::JXKeyedArchiver&)> encode) {
        return archive(std::make_shared<ForgedObject>(cls, std::move(encode)));
    };
    struct Case {
        const char* name;
        Data bytes;
        std::function<bool(const Data&)> decodes;
    };
    // The first two cases are proper archives of another class. The four forged ones have the
    // right class name but a field that is missing or of the wrong class. The last two are no
    // archives at all.
    const Case cases[] = {
        {"a session file read as a user-info transfer",
         archive(TQSessionFile::initWithIdentifier("f", std::nullopt)), decodes<TQSessionUserInfoTransfer>},
        {"a request read as a response", archive(TQMessageRequest::requestWithData({}, false, false)),
         decodes<TQMessageResponse>},
        {"an identifier that is a number",
         forged("TQSessionFile", [](auto& c) { c.encodeObject(Value(5), "identifier"); }), decodes<TQSessionFile>},
        {"user info data that is a string",
         forged("TQSessionUserInfoTransfer",
                [](auto& c) {
                    // The identifier is valid here, so the user info is the only thing left to
                    // refuse.
                    c.encodeObject(Value("t"), "transferIdentifier");
                    c.encodeObject(Value("x"), "userInfoData");
                }),
         decodes<TQSessionUserInfoTransfer>},
        {"a request without identifier", forged("TQMessageRequest", [](auto&) {}), decodes<TQMessageRequest>},
        {"a file transfer whose file is a user-info transfer",
         forged("TQSessionFileTransfer",
                [](auto& c) {
                    // The nested object is a well-formed transfer of its own kind; only its class
                    // is wrong for this key.
                    c.encodeObject(TQSessionUserInfoTransfer::initWithTranferIdentifier("u", std::nullopt, false),
                                   "file");
                    c.encodeObject(Value("t"), "transferIdentifier");
                }),
         decodes<TQSessionFileTransfer>},
        {"bytes that are no archive", Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff},
         decodes<TQSessionFile>},
        {"no bytes", Data{}, decodes<TQSessionState>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.decodes(c.bytes));
    }
}

TEST(TQArchivedObjectsTest, AMessageOnTheWireIsARequestOrAResponseAndNothingElse) {
    using Coding = tube::ValueCoding<TQMessage>;
    auto request = TQMessageRequest::requestWithData({1}, false, true);
    // A message has a place for a request and one for a response. One is filled before encoding,
    // and reading must fill the same one and leave the other null.
    auto asRequest = Coding::read(Coding::encode({request, nullptr}));
    ASSERT_TRUE(asRequest && asRequest->request && !asRequest->response);
    EXPECT_TRUE(*asRequest->request == *request);

    auto response = TQMessageResponse::initWithPairingID("p", request->identifier, Data{2}, false);
    auto asResponse = Coding::read(Coding::encode({nullptr, response}));
    ASSERT_TRUE(asResponse && asResponse->response && !asResponse->request);

    // A valid archive of a tetherlink class that is no message, so being readable is not enough to
    // be accepted.
    auto state = archive(TQSessionState::initWithReachable(true, false, std::nullopt));
    EXPECT_FALSE(Coding::read(Value(state)));
    EXPECT_FALSE(Coding::read(Value("not data")));
}

TEST(TQArchivedObjectsTest, UserInfoThatDoesNotDecodeIsRefusedAndTheOldOneKept) {
    auto file = TQSessionFile::initWithIdentifier("f", std::nullopt);
    auto transfer = TQSessionUserInfoTransfer::initWithTranferIdentifier("t", std::nullopt, false);
    const Data good = userInfoData({{"a", 1}});
    Error error;
    ASSERT_TRUE(file->updateUserInfoData(good, &error));
    ASSERT_TRUE(transfer->updateUserInfoData(good, &error));

    // A well-formed property list with an array at its root: it has to be refused for its type,
    // not for its syntax.
    const Data notADictionary = *writeBinaryPropertyList(Value(Array{Value(1)}));
    for (const Data& bad : {Data{0x00, 0x01}, notADictionary}) {
        // Reset in each round, so that a domain found afterwards comes from this call and not from
        // the round before.
        error = Error();
        EXPECT_FALSE(file->updateUserInfoData(bad, &error));
        EXPECT_FALSE(error.domain().empty());
        // The error pointer may be null; the refusal then shows in the return value alone.
        EXPECT_FALSE(transfer->updateUserInfoData(bad, nullptr));
        // A refused update must leave the earlier bytes in place, not clear them or store the bad
        // ones.
        EXPECT_EQ(file->userInfoData, good);
        EXPECT_EQ(transfer->userInfoData, good);
    }
    EXPECT_EQ(file->userInfo()->at("a"), Value(1));
}

TEST(TQArchivedObjectsTest, AUserInfoTransferIsReadFromItsWireFile) {
    testsupport::TempDir dir;
    auto sent = TQSessionUserInfoTransfer::initWithTranferIdentifier("ui-7", std::nullopt, false);
    ASSERT_TRUE(sent->updateUserInfoData(userInfoData({{"k", "v"}}), nullptr));
    const Data wire = sent->protobufData();

    TQDProtoUserInfoTransfer noIdentifier;
    // The message isn't empty, it just lacks the identifier.
    noIdentifier.setVersion(1);
    struct Case {
        const char* name;
        std::optional<Data> contents; // none: no file
        bool reads;
    };
    const Case cases[] = {
        {"the wire data", wire, true},
        {"no transfer identifier", noIdentifier.data(), false},
        {"bytes that do not parse", Data{0x0a, 0x7f}, false},
        {"user info that does not decode", [] {
             // The message has its identifier; the client data inside it is what doesn't decode as
             // user info.
             TQDProtoUserInfoTransfer m;
             m.setTransferIdentifier(std::string("t"));
             m.setClientData(Data{1, 2, 3});
             return m.data();
         }(), false},
        {"no file", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Named after the case, so no case finds the file of another, and the last one finds none.
        const std::string path = dir.file(c.name);
        if (c.contents) {
            ASSERT_TRUE(writeFileAtomically(path, std::string(c.contents->begin(), c.contents->end())));
        }
        Error error;
        auto read = TQSessionUserInfoTransfer::initWithProtoBufFileURL(path, &error);
        EXPECT_EQ(read != nullptr, c.reads);
        // A null result has to come with a reason: the error starts out fresh for each case, so
        // its domain was set by this read.
        if (!c.reads) {
            EXPECT_FALSE(error.domain().empty());
        }
        if (read) {
            EXPECT_TRUE(*read == *sent);
        }
    }
}

} // namespace

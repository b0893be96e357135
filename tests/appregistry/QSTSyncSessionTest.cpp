// A session's change queue, metadata and options, and the store serializer, over made-up
// platform sessions.
#include "appregistry/QSTKZStoreSerializer.h"
#include "appregistry/QSTSyncConstants.h"
#include "appregistry/QSTSyncCoordinator.h"
#include "appregistry/QSTSyncSession.h"
#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "appregistry/protobuf/QSTPBPeekcardWrapper.h"
#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"
#include "platform/hop/HOPConstants.h"
#include "platform/kz/KZConstants.h"
#include "platform/kz/KZDeletedObject.h"

#include <gtest/gtest.h>

namespace appregistry {
namespace {

using platform::Error;
using platform::Value;
using platform::kz::KZChange;
using platform::kz::KZChangesState;
using platform::kz::KZDeletedObject;
using platform::kz::KZSession;

std::shared_ptr<QSTPBApplicationWrapper> wrapper(const std::string& id) {
    auto w = std::make_shared<QSTPBApplicationWrapper>();
    w->setSyncId(id);
    return w;
}

class QSTSyncSessionTest : public ::testing::Test {
protected:
    const QSTWorkspaceChangeLogAnchor anchor_{*platform::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), 0x1'0000'0007ull, 3};
    std::shared_ptr<KZSession> platform_ = std::make_shared<KZSession>("s", true, false);
};

TEST_F(QSTSyncSessionTest, PreparesThePlatformSession) {
    auto s = QSTSyncSession::initWithSession(platform_, QSTChangeList{wrapper("a"), wrapper("b")}, anchor_);
    EXPECT_EQ(platform_->delegate(), s);
    EXPECT_TRUE(std::dynamic_pointer_cast<QSTKZStoreSerializer>(platform_->serializer()));
    auto metadata = platform_->sessionMetadata();
    EXPECT_EQ(metadata.at(QSTSyncContextUUIDStringKey), Value("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(metadata.at(QSTSyncContextSequenceNumberKey).asUInt(), 0x1'0000'0007ull);
    EXPECT_EQ(metadata.at(QSTSyncContextChangeCountKey).asUInt(), 3u);
    ASSERT_EQ(s->changeQueue().size(), 3u);
    auto* last = dynamic_cast<QSTPBWorkspaceMetadata*>(s->changeQueue().back().get());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->sequenceNumber(), 7u) << "32 bits on the wire";
    EXPECT_EQ(last->uUID(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    platform_->setDelegate(nullptr);
}

TEST_F(QSTSyncSessionTest, ARefusedObjectStaysFirstForTheNextCall) {
    auto s = QSTSyncSession::initWithSession(
        platform_, QSTChangeList{wrapper("a"), std::make_shared<KZDeletedObject>("gone"), wrapper("c")}, anchor_);
    std::vector<std::string> offered;
    Error error;
    auto refuseThird = [&](const KZChange& c) {
        offered.push_back(c.syncId());
        return offered.size() < 3;
    };
    EXPECT_EQ(s->enqueueChanges(*platform_, refuseThird, &error), KZChangesState::More);
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "gone", "c"}));
    EXPECT_EQ(s->changeQueue().size(), 2u);
    offered.clear();
    auto takeAll = [&](const KZChange& c) {
        offered.push_back(c.syncId());
        return true;
    };
    EXPECT_EQ(s->enqueueChanges(*platform_, takeAll, &error), KZChangesState::Done);
    EXPECT_EQ(offered, (std::vector<std::string>{"c", "7"}));
    EXPECT_EQ(s->enqueueChanges(*platform_, takeAll, &error), KZChangesState::Done);
    EXPECT_EQ(error.domain(), "") << "the error is never set";
    platform_->setDelegate(nullptr);
}

TEST_F(QSTSyncSessionTest, AppliesNothingFromThePhone) {
    auto s = QSTSyncSession::initWithSession(platform_, std::nullopt, anchor_);
    EXPECT_EQ(s->changeQueue().size(), 1u);
    int calls = 0;
    s->applyChanges(*platform_, {wrapper("x")}, [&](bool ok, const std::optional<Error>& e) {
        ++calls;
        EXPECT_FALSE(ok);
        EXPECT_FALSE(e);
    });
    EXPECT_EQ(calls, 1);
    Error error;
    EXPECT_FALSE(s->resetDataStore(*platform_, &error));
    EXPECT_EQ(error.domain(), "");
    platform_->setDelegate(nullptr);
}

TEST(QSTKZStoreSerializerTest, EachPayloadRoundTripsAndMarkersHaveNoBytes) {
    QSTKZStoreSerializer serializer;
    auto metadata = std::make_shared<QSTPBWorkspaceMetadata>();
    metadata->setSequenceNumber(9);
    auto peekcard = std::make_shared<QSTPBPeekcardWrapper>();
    peekcard->setAppID("com.example.peek");
    const std::vector<std::pair<std::shared_ptr<KZChange>, std::string>> cases = {
        {wrapper("com.example.app"), "com.example.app"}, {metadata, "9"}, {peekcard, peekcard->syncId()}};
    for (const auto& [object, id] : cases) {
        platform::Data bytes = serializer.dataFromChange(*object);
        ASSERT_FALSE(bytes.empty()) << id;
        auto back = serializer.decodeChangeData(bytes, 99, platform::kz::KZChangeType::Delete);
        ASSERT_TRUE(back) << id;
        EXPECT_EQ(typeid(*back), typeid(*object));
        EXPECT_EQ(back->syncId(), id);
    }
    EXPECT_TRUE(serializer.dataFromChange(KZDeletedObject("com.example.gone")).empty());
    EXPECT_FALSE(serializer.changeFromData(platform::Data{0xff, 0xff}, platform::kz::KZChangeType::Add));
    EXPECT_FALSE(serializer.changeFromData(platform::Data{}, platform::kz::KZChangeType::Add)) << "no payload";
}

TEST(QSTSyncCoordinatorRetryTest, OnlyTheCompanionServicesRetryableCodesAreRetried) {
    const std::string kz = platform::kz::KZErrorDomain;
    const struct {
        std::string domain;
        int64_t code;
        bool retried;
    } cases[] = {{kz, 1002, true}, {kz, 1005, true}, {kz, 2006, true}, {kz, 2007, true}, {kz, 2011, true},
                 {kz, 2015, true}, {kz, 2016, true}, {kz, 1001, false}, {kz, 2008, false}, {kz, 3, false},
                 {QSTSyncErrorDomain, 3, false}, {"HOPErrorDomain", 2011, false}};
    for (const auto& c : cases)
        EXPECT_EQ(QSTSyncCoordinator::retryPolicyForError(Error(c.domain, c.code)), c.retried)
            << c.domain << " " << c.code;
}

} // namespace
} // namespace appregistry

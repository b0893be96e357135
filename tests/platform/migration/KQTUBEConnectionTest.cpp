#include "platform/migration/KQTUBEConnection.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Reply.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using platform::migration::KQTUBEConnection;
namespace tube = platform::tube;

constexpr const char* kService = "com.velbin.test.migration";

// Answers each request with its own body; counts how the connection went.
class EchoProxy final : public KQTUBEConnection {
public:
    EchoProxy(std::shared_ptr<tube::Connection> connection,
              std::shared_ptr<std::atomic<int>> invalidated)
        : KQTUBEConnection(std::move(connection)), invalidated_(std::move(invalidated)) {}

protected:
    void handleMessage(const tube::Message& message) override {
        auto reply = message.createReply();
        if (!reply)
            return;
        reply->body() = message.body();
        reply->body()["handled"] = true;
        connection()->send(*reply);
    }
    void connectionInvalidated() override { ++*invalidated_; }

private:
    std::shared_ptr<std::atomic<int>> invalidated_;
};

TEST(KQTUBEConnectionTest, MessagesReachTheProxyWhichLivesUntilTheConnectionIsInvalid) {
    testsupport::TempDir dir("tube-proxy");
    ASSERT_TRUE(platform::createFreshDeviceRoot(dir.file("root")).ok());
    platform::setDeviceRoot(dir.file("root"));

    auto invalidated = std::make_shared<std::atomic<int>>(0);
    std::mutex mutex;
    std::weak_ptr<EchoProxy> served;
    auto listener = tube::Listener::create(kService);
    ASSERT_TRUE(listener.ok());
    (*listener)->setNewConnectionHandler([&](std::shared_ptr<tube::Connection> connection) {
        auto proxy = std::make_shared<EchoProxy>(std::move(connection), invalidated);
        {
            std::lock_guard lock(mutex);
            served = proxy;
        }
        proxy->resume();
    });
    (*listener)->resume();

    auto client = tube::Connection::create(kService);
    client->setEventHandler([](const tube::Event&) {});
    client->resume();
    tube::Event answer = client->sendWithReplySync({{"value", 7}});
    ASSERT_TRUE(answer.isMessage()) << answer.description();
    EXPECT_EQ(answer.message().body().at("value").asInt(), 7);
    EXPECT_TRUE(answer.message().body().at("handled").asBool());
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(served.expired()); // nothing but the connection holds it
    }

    client->cancel();
    EXPECT_TRUE(testsupport::waitUntil([&] { return invalidated->load() == 1; }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return served.expired();
    }));
    (*listener)->cancel();
}

} // namespace

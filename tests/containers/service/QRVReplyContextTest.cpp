/*
 * Passes requests from a client connection to a listener, both made by the fixture, and checks
 * that each gets exactly one reply. The request says how often the handler should call send on its
 * reply context, and the context is released when the handler returns. The client reads the error
 * number from the reply, and the captured log shows what became of extra or missing sends.
 */
#include "containers/service/QRVReplyContext.h"

#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/containers/storage/StorageFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

using crated::QRVReplyContext;
using platform::Dictionary;
using platform::Value;
namespace tube = platform::tube;

// Counts without overlap, as the search resumes behind the whole fragment. The fragment must not
// be empty, since its length is what moves the search on.
size_t count(const std::string& text, const std::string& fragment) {
    size_t n = 0;
    for (size_t at = text.find(fragment); at != std::string::npos;
         at = text.find(fragment, at + fragment.size()))
        ++n;
    return n;
}

// A service whose handler does to its reply context what the request's "Sends" says: send
// that many times (0: let it go unsent).
class QRVReplyContextTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        if (IsSkipped())
            return;
        auto listener = tube::Listener::create("com.velbin.test.crated.reply");
        ASSERT_TRUE(listener.ok());
        listener_ = *listener;
        listener_->setNewConnectionHandler([](std::shared_ptr<tube::Connection> connection) {
            // The connection stores this handler, so capturing a strong pointer would make it keep
            // itself alive.
            std::weak_ptr<tube::Connection> weak = connection;
            connection->setEventHandler([weak](const tube::Event& event) {
                auto strong = weak.lock();
                if (!strong || event.isError())
                    return;
                auto context =
                    std::make_shared<QRVReplyContext>(*event.message().createReply(), strong);
                const auto it = event.message().body().find("Sends");
                // Sends 1, 2 and so on, so the number in the reply tells which send got through:
                // for "Sends" 2 the client must read 1.
                for (uint64_t i = 0; i < it->second.asUInt(); ++i)
                    context->send(i + 1);
            });
            connection->resume();
        });
        listener_->resume();
        client_ = tube::Connection::create("com.velbin.test.crated.reply",
                                           platform::dispatch::Queue::serial("reply.client"));
        client_->setEventHandler([](const tube::Event&) {});
        client_->resume();
    }
    // Runs even when SetUp skipped or failed halfway, hence the null checks.
    void TearDown() override {
        if (client_)
            client_->cancel();
        if (listener_)
            listener_->cancel();
        StorageFixture::TearDown();
    }

    // A transport error fails the test and gives 0, a number no caller expects.
    uint64_t replyError(uint64_t sends) {
        tube::Event event = client_->sendWithReplySync({{"Sends", Value(sends)}});
        EXPECT_FALSE(event.isError());
        if (event.isError())
            return 0;
        return event.message().body().at(crated::kQRVReplyErrorKey).asUInt();
    }

    std::shared_ptr<tube::Listener> listener_;
    std::shared_ptr<tube::Connection> client_;
};

TEST_F(QRVReplyContextTest, ExactlyOneAnswerWhateverTheHandlerDoes) {
    cratedtest::QRVLogCapture log;
    ASSERT_TRUE(log.ready());
    EXPECT_EQ(replyError(1), 1u);
    EXPECT_EQ(replyError(2), 1u) << "the second send goes nowhere";
    // The server logs after the caller has its answer.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return log.contains("Reply already sent; dropping 2"); }));
    EXPECT_EQ(replyError(0), 40u) << "an unsent context answers for itself";
    // Checked without waiting, so this line has to be logged before the answer goes out.
    EXPECT_EQ(count(log.text(), "Reply dropped unanswered; answering 40"), 1u);
    // Nothing more came for any of them, and each fault was logged once.
    EXPECT_EQ(replyError(1), 1u);
    EXPECT_EQ(count(log.text(), "Reply already sent; dropping"), 1u);
}

} // namespace

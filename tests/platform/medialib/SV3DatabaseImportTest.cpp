/*
 * Checks that an import request keeps its fields and its open file descriptor when it crosses a
 * tube connection, that decoding refuses values of the wrong type, and that copying into a derived
 * type loses nothing. ImportService sets up both ends in this process: the listener exports the
 * service on each new connection, and the handler stores the request and replies with what its
 * descriptor held. Its call method waits for the reply or an error, after which the test can
 * inspect the stored request through received. That request is shared by the handler's queue and
 * the test, so a mutex guards it.
 */
#include "platform/medialib/SV3DatabaseImport.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Service.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

using namespace platform;
using namespace platform::medialib;
using namespace platform::tube;

namespace {

constexpr const char* kService = "com.velbin.test.medialib-import";

struct ImportTestProtocol {
    static constexpr std::string_view name = "ImportTestProtocol";
    // Answers whether a request arrived and what its descriptor held.
    using Import = Endpoint<"importWithRequest:reply:", Args<SV3DatabaseImportRef>,
                            Returns<bool, std::string>>;
    using endpoints = Endpoints<Import>;
};

// Reads until end of file or an error. A pipe reports its end only when every write end is closed,
// so a writer left open would block this forever.
std::string readAll(int fd) {
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    return out;
}

// The test service on a listener in this process, and a client connection to it.
class ImportService {
public:
    // The order matters: the device root is set before anything is registered, and the listener is
    // running before the client connects to its name.
    ImportService() {
        setDeviceRoot(root_.longPath("root"));
        // The handler captures these shared pointers and not this, so the storage lives as long as
        // the handler, even if a late request arrives.
        auto received = received_;
        auto mutex = mutex_;
        service_ =
            std::make_shared<Service>(service<ImportTestProtocol>(row<ImportTestProtocol::Import>(
                nullptr, queue_,
                [received, mutex](const Caller&, const SV3DatabaseImportRef& request,
                                  OnceReply<bool, std::string> reply) {
                    std::lock_guard<std::mutex> lock(*mutex);
                    *received = request;
                    // A null request answers false. A request without a descriptor did arrive, so
                    // it answers true with no text.
                    if (!request || !request->fileHandle)
                        return reply(request != nullptr, std::string());
                    reply(true, readAll(request->fileHandle->get()));
                })));
        auto listener = Listener::create(kService);
        EXPECT_TRUE(listener.ok());
        listener_ = *listener;
        auto s = service_;
        // The endpoints are exported before the connection is resumed, so they are in place when
        // messages begin to flow.
        listener_->setNewConnectionHandler([s](std::shared_ptr<Connection> c) {
            s->exportOn(*c);
            c->resume();
        });
        listener_->resume();
        client_ = Connection::create(kService, dispatch::Queue::serial("test.import.client"));
        client_->setEventHandler([](const Event&) {});
        client_->resume();
    }
    ~ImportService() {
        client_->cancel();
        listener_->cancel();
    }

    // Returns an empty optional when the call ends in an error or no reply comes in time.
    std::optional<std::pair<bool, std::string>> call(const SV3DatabaseImportRef& request) {
        // Both values are shared with the callbacks because a reply may come after the wait has
        // given up and this method has returned. The result is written before the atomic flag is
        // set, so whoever sees the flag also sees the result.
        auto out = std::make_shared<std::optional<std::pair<bool, std::string>>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        Proxy<ImportTestProtocol>(client_).call<ImportTestProtocol::Import>(
            request,
            [out, done](bool arrived, std::string content) {
                *out = std::make_pair(arrived, content);
                *done = true;
            },
            [done](const Error&) { *done = true; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done->load(); }));
        return *out;
    }
    SV3DatabaseImportRef received() {
        std::lock_guard<std::mutex> lock(*mutex_);
        return *received_;
    }

    std::shared_ptr<Connection> client_;

private:
    testsupport::TempDir root_{"medialib-import"};
    std::shared_ptr<dispatch::Queue> queue_ = dispatch::Queue::serial("test.import.row");
    std::shared_ptr<SV3DatabaseImportRef> received_ = std::make_shared<SV3DatabaseImportRef>();
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<Service> service_;
    std::shared_ptr<Listener> listener_;
};

TEST(SV3DatabaseImportTest, ARequestWithAPipeCrossesATubeConnectionAndIsReadOnTheFarSide) {
    ImportService s;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string stream = "varint-framed packages";
    // The short text fits in the pipe's buffer, so the write does not wait for a reader. Closing
    // the write end afterwards is what lets readAll finish on the far side.
    ASSERT_EQ(::write(fds[1], stream.data(), stream.size()), ssize_t(stream.size()));
    ::close(fds[1]);

    auto request = std::make_shared<SV3DatabaseImport>();
    request->trackData = {1, 2, 3};
    request->libraryPath = "/var/mobile/Media/Songvault/Library.db";
    request->isServerImport = true;
    // Equal to 4294967280, which does not fit a signed 32-bit integer, while the account ID below
    // is negative. Together they show a field that loses its width or its sign on the way.
    request->hearthcastBasePlaylistID = 0xFFFFFFF0u;
    request->storeAccountID = -7;
    request->syncAnchor = "anchor-9";
    // The request carries the read end from here on, and the test does not close it itself.
    request->fileHandle = FileDescriptor(fds[0]);
    auto answer = s.call(request);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    EXPECT_EQ(answer->second, stream);

    auto far = s.received();
    ASSERT_TRUE(far);
    EXPECT_EQ(far->trackData, request->trackData);
    EXPECT_EQ(far->libraryPath, request->libraryPath);
    EXPECT_TRUE(far->isServerImport);
    // This flag was not set on the request, so it must not pick up a value from its neighbours.
    EXPECT_FALSE(far->isResetSync);
    EXPECT_EQ(far->hearthcastBasePlaylistID, 0xFFFFFFF0u);
    EXPECT_EQ(far->storeAccountID, -7);
    EXPECT_EQ(far->syncAnchor, "anchor-9");
    // Both ends are in one process and the sender still has its descriptor open, so that number is
    // taken and the received one must differ.
    EXPECT_NE(far->fileHandle->get(), fds[0]) << "a descriptor of its own, passed by the kernel";
}

TEST(SV3DatabaseImportTest, AFieldOfTheWrongTypeRefusesTheWholeRequest) {
    // In turn: text for a flag, a negative number for an unsigned ID, text for bytes, and an array
    // in place of the dictionary. One bad field is enough to lose the whole request; it is not
    // replaced by a default.
    const Value refused[] = {
        Value(Dictionary{{"isSuspendable", Value("yes")}}),
        Value(Dictionary{{"hearthcastBasePlaylistID", Value(-1)}}),
        Value(Dictionary{{"trackData", Value("not bytes")}}),
        Value(Array{}),
    };
    for (const auto& v : refused) {
        SCOPED_TRACE(v.description());
        EXPECT_FALSE(SV3DatabaseImportCoding::read(v));
        EXPECT_FALSE(SV3DatabaseImportCoding::decode(v));
    }
    // An unknown key is ignored, unlike a known key with the wrong type, so the rest of the
    // request still decodes.
    auto kept = SV3DatabaseImportCoding::decode(
        Value(Dictionary{{"isResetSync", Value(true)}, {"someoneElsesKey", Value(3)}}));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isResetSync);
}

TEST(SV3DatabaseImportTest, CopyingIntoASubclassCarriesEveryField) {
    struct Subclass : SV3DatabaseImport {
        int own = 5;
    };
    SV3DatabaseImport original;
    original.playlistData = {9};
    original.isSuspendable = original.tracksAreLibraryOwnedContent =
        original.playlistsAreLibraryOwnedContent = original.isPendingMatch =
            original.isLongtaleEnabled = original.isResetSync = original.isServerImport = true;
    original.preferredVideoQuality = 2;
    original.syncLibraryID = "lib";
    // Duplicating standard input gives a real descriptor with a number of its own, so closing it
    // leaves standard input open.
    original.fileHandle = FileDescriptor(::dup(0));
    Subclass copy;
    original.copyInto(copy);
    // Comparing the encoded forms covers whatever the coding writes, without listing the fields
    // here. The request is encoded through a pointer to the derived type, which the coding accepts
    // as its base.
    EXPECT_EQ(SV3DatabaseImportCoding::encode(std::make_shared<Subclass>(copy)).description(),
              SV3DatabaseImportCoding::encode(std::make_shared<SV3DatabaseImport>(original))
                  .description());
    // The copy fills the base part and leaves the subclass's own field alone.
    EXPECT_EQ(copy.own, 5);
}

} // namespace

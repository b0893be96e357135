// The service on a listener in this process and a client on songvaultctl's steps: what the
// writer ends on its own reaches the client that held the transaction.
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Listener.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/songvaultctl/SongvaultScript.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace svdtest {
namespace {

// Runs the service behind a listener in this process while a scripted client on its own thread
// begins a transaction and waits for its end. The main thread waits until the script's output
// shows the begin, cancels all transactions through the service's writer, then joins the client.
// The output file is where both sides meet, so its final text shows that the begin and the
// termination reached the client in that order.
TEST(SVDServiceCallbackTest, ATransactionCancelledByTheServiceIsToldToItsClient) {
    testsupport::TempDir root;
    platform::setDeviceRoot(root.path());
    // Made on the host beneath the temporary root; the client names the same folder by its device
    // path.
    std::filesystem::create_directories(root.file("private/var/mobile/Media/Songvault"));
    platform::medialib::SV3Tunestack::disableAutomaticDatabaseValidation();
    songvaultd::SVDEnvironment environment;
    environment.queues = songvaultd::SVDQueues::make();
    environment.timerQueue = environment.queues.update;
    auto service = songvaultd::SVDSongvaultService::create(environment);
    auto listener = platform::tube::Listener::create(songvaultd::kSVSongvaultServiceName,
                                                     environment.queues.listener);
    ASSERT_TRUE(listener.ok()) << listener.error().description();
    (*listener)->setNewConnectionHandler(
        [service](std::shared_ptr<platform::tube::Connection> connection) {
            service->acceptConnection(connection);
            connection->resume();
        });
    (*listener)->resume();

    const std::string out = root.file("steps.out");
    std::FILE* file = std::fopen(out.c_str(), "w");
    ASSERT_TRUE(file);
    std::thread client([file] {
        songvaultctl::SongvaultScript(file).run(
            {"begin", "/private/var/mobile/Media/Songvault/Library.db", "0", "terminated"});
    });
    // Opens the file afresh on every call, so a poll sees what has been written since the last
    // one.
    auto readOut = [&out] {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // A cancel that came before the begin would find no transaction to end, and the client would
    // be left waiting.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return readOut().find("begin T1") != std::string::npos; }));
    service->writer().cancelAllActiveTransactions();
    // The script writes to the file until its thread ends, so the join has to come before the
    // close.
    client.join();
    std::fclose(file);
    (*listener)->cancel();
    EXPECT_EQ(readOut(),
              "begin T1 ok\nterminated T1 error 900 The media library service cancelled all "
              "active database transactions.\n");
}

} // namespace
} // namespace svdtest

// mediaservices_keepalive_daemon <service> <seconds>: an on-demand daemon that holds a
// keep-alive until <seconds> (scaled) from its start, and says until when.
#include "platform/daemon/Daemon.h"
#include "platform/dispatch/Clock.h"
#include "platform/mediaservices/JTRTUBETransaction.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using platform::Clock;
using platform::mediaservices::JTRTUBETransaction;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    platform::daemon::Daemon d("mediaservices_keepalive_daemon");
    d.claim({argv[1]});
    auto wait = Clock::scaled(std::chrono::seconds(std::atoi(argv[2])));
    auto date =
        Clock::wallNow() + std::chrono::duration_cast<std::chrono::system_clock::duration>(wait);
    {
        JTRTUBETransaction keepAlive("Keep-alive for test initialization");
        keepAlive.endTransactionOnDate(Clock::wallNow() + std::chrono::seconds(std::atoi(argv[2])));
    }
    auto active = JTRTUBETransaction::activeTransactions();
    std::printf(
        "kept until %lld active=%s\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count()),
        active.empty() ? "" : active.front().c_str());
    std::fflush(stdout);
    d.serveMessages(argv[1], [](const auto&, const auto&) {});
    return d.run();
}

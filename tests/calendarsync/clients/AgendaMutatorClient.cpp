// A watch client of agendamirrord's local services. "mutate": the five mutator calls (a
// reminder completed and then one not), nulls and extreme numbers among them, then it waits to be
// ended (one-way calls have no answer to wait for). "status": prints the status reporter's answer.
#include "calendarsync/JAVMutatorListener.h"
#include "calendarsync/JAVStatusReporter.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/tube/Connection.h"
#include "platform/tube/RemoteObjectProxy.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using platform::Array;
using platform::Value;

namespace {

// Never returns: after the last call it stays in the pause loop until a signal ends the process.
// Arguments are matched to the selector's parts by position, and Value() passes a null.
int mutate() {
    auto connection = platform::tube::Connection::create(JAVMutatorListener::kService);
    connection->setRemoteObjectInterface(JAVMutatorListener::remoteMutatorDaemonInterface());
    connection->resume();
    auto proxy = connection->remoteObjectProxy();
    proxy->invoke("setCompleted:calendarName:title:externalIdentifier:",
                  Array{Value(true), Value("Home"), Value(), Value("ext-1")});
    proxy->invoke("setCompleted:calendarName:title:externalIdentifier:",
                  Array{Value(false), Value("Home"), Value("Bread"), Value("ext-4")});
    proxy->invoke("setParticipantStatus:span:storeId:eventId:",
                  Array{Value(int64_t(INT32_MAX)), Value(int64_t(-1)), Value(), Value("ev-1")});
    proxy->invoke("setReminderAlarmSnooze:calendarName:title:externalIdentifier:alarmIdentifier:",
                  Array{Value(DBL_MAX), Value(), Value("Milk"), Value("ext-2"), Value("al-1")});
    proxy->invoke("setEventAlarmSnooze:calendarName:storeId:eventId:alarmIdentifier:",
                  Array{Value(300.0), Value("Work"), Value("st-1"), Value("ev-2"), Value()});
    // Seven selector parts take seven values. The two title parts are null, and the start and span
    // carry the most negative double and 64-bit integer.
    proxy->invoke("deleteEventId:title:start:inCalendarId:title:inSource:span:",
                  Array{Value("ev-3"), Value(), Value(-DBL_MAX), Value("cal-3"), Value(), Value("st-3"),
                        Value(int64_t(INT64_MIN))});
    std::printf("sent\n");
    // Output to a pipe is buffered and the process does not exit by itself, so without the flush a
    // waiting parent would not see the line.
    std::fflush(stdout);
    for (;;)
        pause();
}

// The exit status tells whether a usable answer came, not what it was: both "syncing: 0" and
// "syncing: 1" exit with 0, while -1 exits with 1.
int status() {
    auto connection = platform::tube::Connection::create(JAVStatusReporter::kService);
    connection->setRemoteObjectInterface(JAVStatusReporter::statusReporterProtocol());
    connection->resume();
    platform::dispatch::Semaphore done;
    int answer = -1;
    // Wakes the wait below when the call fails; answer then keeps its -1.
    auto proxy = connection->remoteObjectProxyWithErrorHandler([&](const platform::Error&) {
        done.signal();
    });
    proxy->invoke("isSyncingReply:", {}, [&](const Array& reply) {
        if (!reply.empty() && reply[0].isBool())
            answer = reply[0].asBool() ? 1 : 0;
        // Signals outside the check, so an empty or non-boolean reply also ends the wait.
        done.signal();
    });
    // The handlers hold references to done and answer, so this frame must outlive the reply.
    done.wait();
    std::printf("syncing: %d\n", answer);
    return answer < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "mutate") == 0)
        return mutate();
    if (argc > 1 && std::strcmp(argv[1], "status") == 0)
        return status();
    std::fprintf(stderr, "usage: %s mutate|status\n", argv[0]);
    return 2;
}

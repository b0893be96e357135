/*
 * Runs a typed service and its client in one process and checks what crosses the connection
 * between them: arguments, replies, errors, queues, entitlements and callbacks. TestProtocol
 * declares the endpoints for both sides. TypedService builds a service with one row per endpoint,
 * exports it on the connections its listener accepts, and opens a client by name. Its call
 * template sends one typed call, waits, and returns an outcome with the values or the error.
 * Handlers report what they saw through Seen, whose fields are atomic because handlers and the
 * test body run on different threads.
 */
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Peer.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Service.h"
#include "platform/tube/TubeError.h"
#include "tests/platform/tube/TubeTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tubetest {
namespace {

using namespace platform;
using namespace platform::tube;

constexpr const char* kService = "com.velbin.test.typed";

// A protocol as a daemon and its clients share it.
struct TestProtocol {
    // The tests that write a method table by hand repeat this name and the Echo selector as plain
    // strings, so a change here has to be made there too.
    static constexpr std::string_view name = "TestProtocol";
    using Echo = Endpoint<"echoText:times:reply:", Args<std::string, int32_t>,
                          Returns<std::optional<std::string>, MaybeError>>;
    using Drop = Endpoint<"dropWithReply:", Args<>, Returns<MaybeError>>;
    using Twice = Endpoint<"answerTwiceWithReply:", Args<>, Returns<int64_t>>;
    using Where = Endpoint<"whereWithReply:", Args<>, Returns<bool>>;
    using Ping = Endpoint<"ping:", Args<uint64_t>, OneWay>;
    using endpoints = Endpoints<Echo, Drop, Twice, Where, Ping>;
};

// What the handlers saw.
struct Seen {
    std::atomic<int> echoCalls{0};
    std::atomic<int> pings{0};
    std::atomic<pid_t> callerPid{0};
};

// The service on a listener in this process, and a client connection to it.
class TypedService {
public:
    // The entitlement guards the Echo row alone. whereRow chooses how the Where row is run;
    // without it that row uses queue_, as Echo and Ping do.
    explicit TypedService(const char* entitlement = nullptr,
                          std::optional<RunOn> whereRow = std::nullopt) {
        // The root is set before the listener and the client are created, since both are given
        // only a service name and no path.
        setDeviceRoot(root_.path());
        // The handlers capture copies of these pointers and not the fixture, so a handler that
        // runs late still has its queue and counters.
        auto queue = queue_;
        auto seen = seen_;
        RunOn where = whereRow.value_or(RunOn(queue));
        service_ = std::make_shared<Service>(service<TestProtocol>(
            row<TestProtocol::Echo>(
                entitlement, queue,
                [seen](const Caller& caller, const std::string& text, int32_t times,
                       OnceReply<std::optional<std::string>, MaybeError> reply) {
                    ++seen->echoCalls;
                    seen->callerPid = caller.pid;
                    std::string out;
                    // "ab" with times 3 gives "ababab"; zero or a negative count leaves the text
                    // empty, which is still an answer and not a null.
                    for (int32_t i = 0; i < times; ++i)
                        out += text;
                    reply(out, std::nullopt);
                }),
            row<TestProtocol::Drop>(nullptr, onConnectionQueue(),
                                    [](const Caller&, OnceReply<MaybeError>) {}),
            row<TestProtocol::Twice>(nullptr, onConnectionQueue(),
                                     [](const Caller&, OnceReply<int64_t> reply) {
                                         // Two answers on purpose: the client must see the 1, and
                                         // the second must show up only in the log.
                                         reply(1);
                                         reply(2);
                                     }),
            row<TestProtocol::Where>(
                nullptr, where,
                [whereQueue = where.queue()](const Caller&, OnceReply<bool> reply) {
                    dispatch::assertOnQueue(whereQueue);
                    reply(whereQueue->isCurrent());
                }),
            row<TestProtocol::Ping>(nullptr, queue,
                                    [seen](const Caller&, uint64_t) { ++seen->pings; })));
        auto listener = Listener::create(kService);
        EXPECT_TRUE(listener.ok());
        listener_ = *listener;
        auto s = service_;
        listener_->setNewConnectionHandler([s](std::shared_ptr<Connection> c) {
            // The export comes before resume, so the handlers are in place when the connection
            // starts to deliver calls.
            s->exportOn(*c);
            c->resume();
        });
        listener_->resume();
        client_ = Connection::create(kService, dispatch::Queue::serial("test.typed.client"));
        client_->setEventHandler([](const Event&) {});
        client_->resume();
    }
    ~TypedService() {
        client_->cancel();
        listener_->cancel();
    }

    // Waits for the one answer of a typed call: the reply values, or the error.
    template <class E, class... A> auto call(A... args) {
        using Values = typename ReplyTraits<typename E::Answer>::Values;
        // Held by shared pointer together with done, so an answer that comes after the wait has
        // timed out still has somewhere to write. Both callbacks add to answers, which lets a test
        // notice a second answer of either kind.
        struct Outcome {
            std::optional<Values> values;
            std::optional<Error> error;
            int answers = 0;
        };
        auto out = std::make_shared<Outcome>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        Proxy<TestProtocol>(client_).call<E>(
            args...,
            [out, done](auto... values) {
                // A tuple with one element per declared reply value: for Echo the optional text
                // and the error slot, for Twice a single integer. The flag is set after this, so a
                // waiter that reads true also sees the values.
                out->values = Values(values...);
                ++out->answers;
                *done = true;
            },
            [out, done](const Error& error) {
                out->error = error;
                ++out->answers;
                *done = true;
            });
        // A timeout fails the test but still returns the outcome, with neither values nor error
        // set, so callers check the one they need before they read it.
        EXPECT_TRUE(waitUntil([&] { return done->load(); }));
        return out;
    }

    // Declared first and therefore destroyed last, so the temporary directory outlives the
    // service, the listener and the client.
    LongRoot root_;
    std::shared_ptr<dispatch::Queue> queue_ = dispatch::Queue::serial("test.typed.row");
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    std::shared_ptr<Service> service_;
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Connection> client_;
};

TEST(TypedEndpoint, TypedArgumentsReachTheHandlerAndTheTypedReplyTheClient) {
    TypedService s;
    // The arguments are spelled with the endpoint's exact types, because call deduces its
    // parameter types from what it is given.
    auto out = s.call<TestProtocol::Echo>(std::string("ab"), int32_t(3));
    ASSERT_TRUE(out->values) << (out->error ? out->error->description() : "");
    EXPECT_EQ(std::get<0>(*out->values), "ababab");
    EXPECT_FALSE(std::get<1>(*out->values));
    // Client and service share this process, so the caller's pid is our own.
    EXPECT_EQ(s.seen_->callerPid.load(), ::getpid());

    // Ping is one-way and brings no answer back, so the handler's counter is the only sign that it
    // arrived.
    Proxy<TestProtocol>(s.client_).call<TestProtocol::Ping>(uint64_t(7));
    EXPECT_TRUE(waitUntil([&] { return s.seen_->pings == 1; }));
}

TEST(TypedEndpoint, WrongArgumentTypeIsRefusedBeforeTheHandlerRuns) {
    TypedService s;
    // A client whose table says the count is a string: the wire check on the server refuses it.
    s.client_->setRemoteObjectInterface(Interface::withProtocol(
        "TestProtocol", {Method::withReply("echoText:times:reply:",
                                           {ArgType::String, ArgType::String}, {ArgType::Any})}));
    std::atomic<int> errors{0}, replies{0};
    std::optional<Error> failed;
    s.client_
        ->remoteObjectProxyWithErrorHandler([&](const Error& e) {
            // Stored before the counter goes up, so the test body can read it once the wait below
            // has seen the count.
            failed = e;
            ++errors;
        })
        ->invoke("echoText:times:reply:", {"ab", "three"}, [&](const Array&) { ++replies; });
    ASSERT_TRUE(waitUntil([&] { return errors == 1; }));
    EXPECT_TRUE(isTubeError(*failed, TubeErrorCode::RemoteCallFailed)) << failed->description();
    // The call must end in the error alone: no reply beside it, and no run of the handler.
    EXPECT_EQ(replies, 0);
    EXPECT_EQ(s.seen_->echoCalls, 0);
}

TEST(TypedEndpoint, DroppedReplyAnswersOneErrorAndLogsOneLine) {
    // Declared before the service and so destroyed after it, which keeps the capture in place
    // while the service shuts down.
    LogCapture log;
    TypedService s;
    auto out = s.call<TestProtocol::Drop>();
    // The handler lets its OnceReply go without running it, and the reply's destruction is what
    // sends this error.
    ASSERT_TRUE(out->error);
    EXPECT_TRUE(isTubeError(*out->error, TubeErrorCode::ReplyDropped)) << out->error->description();
    // Anything more would have landed by the time a second call comes back.
    ASSERT_TRUE(s.call<TestProtocol::Where>()->values);
    EXPECT_EQ(out->answers, 1);
    EXPECT_EQ(log.count("dropWithReply: dropped without an answer"), 1u);
}

TEST(TypedEndpoint, ReplyRunTwiceSendsOnceAndLogs) {
    LogCapture log;
    TypedService s;
    auto out = s.call<TestProtocol::Twice>();
    // This round trip gives a second answer time to arrive; had one come, answers would be 2
    // below.
    ASSERT_TRUE(s.call<TestProtocol::Where>()->values);
    ASSERT_TRUE(out->values);
    EXPECT_EQ(std::get<0>(*out->values), 1);
    EXPECT_EQ(out->answers, 1);
    EXPECT_EQ(log.count("answerTwiceWithReply: ran more than once"), 1u);
    EXPECT_EQ(log.count("sent twice"), 0u) << "the wire reply is never asked twice";
}

TEST(TypedEndpoint, HandlerRunsOnTheRowsQueue) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "the connection waits" : "hop");
        auto queue = dispatch::Queue::serial("test.typed.where");
        // The row either hops to its queue or has the connection wait for it. The handler must
        // find itself on that queue both ways, and the assertion inside it checks the same thing
        // from the service's side.
        TypedService s(nullptr, wait ? RunOn::wait(queue) : RunOn(queue));
        auto out = s.call<TestProtocol::Where>();
        ASSERT_TRUE(out->values);
        EXPECT_TRUE(std::get<0>(*out->values));
    }
}

// A call waited for on the caller's thread answers as the queued one does, from anywhere,
// the connection's own queue included, and a connection that ends ends the wait.
TEST(TypedEndpoint, CallWaitedForInPlaceAnswersAsTheQueuedOne) {
    TypedService s;
    Proxy<TestProtocol> proxy(s.client_);
    auto echoed = proxy.callSync<TestProtocol::Echo>(std::string("ab"), int32_t(2));
    ASSERT_TRUE(echoed.ok()) << echoed.error().description();
    EXPECT_EQ(std::get<0>(*echoed), "abab");
    EXPECT_FALSE(std::get<1>(*echoed));

    auto dropped = proxy.callSync<TestProtocol::Drop>();
    ASSERT_FALSE(dropped.ok());
    EXPECT_TRUE(isTubeError(dropped.error(), TubeErrorCode::ReplyDropped))
        << dropped.error().description();

    std::optional<Result<std::tuple<bool>>> fromQueue;
    // The block occupies the client's own queue while it waits, so a callSync that needed that
    // queue to deliver its reply would never return.
    s.client_->queue()->sync([&] { fromQueue = proxy.callSync<TestProtocol::Where>(); });
    ASSERT_TRUE(fromQueue && fromQueue->ok());

    // A method the connection's table does not have is refused before it is sent.
    auto other = Connection::create(kService, dispatch::Queue::serial("test.typed.other"));
    other->setEventHandler([](const Event&) {});
    // The service name is the same as before, so the empty table is what sets this connection
    // apart from the client that works.
    other->setRemoteObjectInterface(Interface::withProtocol("Other", {}));
    other->resume();
    auto refused = Proxy<TestProtocol>(other).callSync<TestProtocol::Where>();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(isTubeError(refused.error(), TubeErrorCode::InvalidArgument));
    other->cancel();

    s.client_->cancel();
    auto ended = proxy.callSync<TestProtocol::Where>();
    ASSERT_FALSE(ended.ok());
    EXPECT_TRUE(isTubeError(ended.error(), TubeErrorCode::ConnectionInvalid))
        << ended.error().description();
    // Echo was called once in this test, so a call sent twice, or a refused one that got through,
    // would show here.
    EXPECT_EQ(s.seen_->echoCalls, 1);
}

TEST(TypedEndpoint, EntitlementRule) {
    struct Case {
        const char* entitlement;
        bool allowed;
    };
    // True and non-zero numbers grant the call. False, zero, a missing key and the string "true"
    // refuse it, so text is not read as a boolean. A row with a null entitlement asks for nothing.
    const Case cases[] = {
        {"e.true", true},    {"e.false", false},   {"e.one", true}, {"e.zero", false},
        {"e.string", false}, {"e.missing", false}, {nullptr, true},
    };
    // The provider is static state of Peer and takes no connection, so this one identity answers
    // for each service made in the loop until nullptr removes it.
    Peer::setIdentityProviderForTesting([](pid_t) -> Result<codesign::CodeSigningIdentity> {
        return codesign::CodeSigningIdentity{"com.velbin.test.typed",
                                             {{"e.true", true},
                                              {"e.false", false},
                                              {"e.one", 1},
                                              {"e.zero", 0},
                                              {"e.string", "true"}}};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entitlement ? c.entitlement : "(none)");
        TypedService s(c.entitlement);
        auto out = s.call<TestProtocol::Echo>(std::string("x"), int32_t(1));
        ASSERT_TRUE(out->values) << "a refusal is a normal reply with the error in its slot";
        // The check comes before the handler: a refused call leaves the count at 0.
        EXPECT_EQ(s.seen_->echoCalls, c.allowed ? 1 : 0);
        const MaybeError& error = std::get<1>(*out->values);
        EXPECT_EQ(error.has_value(), !c.allowed);
        if (error) {
            EXPECT_TRUE(isTubeError(*error, TubeErrorCode::NotEntitled));
        }
        // Exactly one of the two slots is filled: the text when the call was allowed, the error
        // when it was not.
        EXPECT_EQ(std::get<0>(*out->values).has_value(), c.allowed);
    }
    Peer::setIdentityProviderForTesting(nullptr);

    // The rule itself, as the dictionary services use it.
    EXPECT_TRUE(Caller::entitlementAllows(Value(uint64_t(2))));
    EXPECT_TRUE(Caller::entitlementAllows(Value(0.5)));
    // An array is refused even though its one element would be enough by itself, so the rule does
    // not look inside containers.
    EXPECT_FALSE(Caller::entitlementAllows(Value(Array{Value(true)})));
}

TEST(TypedEndpoint, DenialHandlerChoosesTheAnswer) {
    Peer::setIdentityProviderForTesting([](pid_t) -> Result<codesign::CodeSigningIdentity> {
        // An identity without a single entitlement, so the Echo row is certain to be denied.
        return codesign::CodeSigningIdentity{"com.velbin.test.typed", {}};
    });
    TypedService s("e.missing");
    std::atomic<int> denials{0};
    s.service_->onDenied([&](const Caller&, const Denial& denial) {
        ++denials;
        // The error given here takes the place of the usual NotEntitled in the reply's error slot,
        // so the client reads code 1 below.
        denial.answer(Error::posix(1));
    });
    // Read when a connection is accepted; the client connects on its first call.
    auto out = s.call<TestProtocol::Echo>(std::string("x"), int32_t(1));
    // Cleared before the assertions, since a failing ASSERT returns at once and would leave the
    // provider set for the tests that follow.
    Peer::setIdentityProviderForTesting(nullptr);
    ASSERT_TRUE(out->values);
    ASSERT_TRUE(std::get<1>(*out->values));
    EXPECT_EQ(std::get<1>(*out->values)->code(), 1);
    EXPECT_EQ(denials, 1);
}

TEST(TypedEndpoint, DeclaredTypesMakeTheInterfaceTypes) {
    using Every =
        Endpoint<"a:b:c:d:e:f:g:h:i:j:k:l:m:n:o:reply:",
                 Args<bool, int64_t, uint64_t, int32_t, uint32_t, double, std::string, Data, Date,
                      Uuid, Array, Dictionary, FileDescriptor, Value, std::optional<Data>>,
                 Returns<std::optional<Dictionary>, MaybeError>>;
    // In the order of the declared arguments. The four integer types all become Integer, Value
    // becomes Any, and an optional takes the type it wraps, so the last entry is Data again.
    const ArgType expected[] = {
        ArgType::Bool,   ArgType::Integer,    ArgType::Integer, ArgType::Integer, ArgType::Integer,
        ArgType::Double, ArgType::String,     ArgType::Data,    ArgType::Date,    ArgType::Uuid,
        ArgType::Array,  ArgType::Dictionary, ArgType::Fd,      ArgType::Any,     ArgType::Data};
    Method m = methodOf<Every>();
    EXPECT_EQ(m.selector, "a:b:c:d:e:f:g:h:i:j:k:l:m:n:o:reply:");
    EXPECT_TRUE(m.hasReply);
    ASSERT_EQ(m.arguments.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.arguments[i].type, expected[i]);
        // Index 14 is std::optional<Data>, the one optional among the fifteen arguments.
        EXPECT_EQ(m.arguments[i].nullable, i == 14);
    }
    ASSERT_EQ(m.reply.size(), 2u);
    EXPECT_EQ(m.reply[0].type, ArgType::Dictionary);
    EXPECT_TRUE(m.reply[0].nullable);
    // MaybeError maps to a type of its own, unlike the optional dictionary before it, which is a
    // nullable Dictionary.
    EXPECT_EQ(m.reply[1].type, ArgType::Error);

    Method oneWay = methodOf<TestProtocol::Ping>();
    EXPECT_FALSE(oneWay.hasReply);
    // Selectors whose keywords do not match do not build, e.g.
    //   Endpoint<"ping:", Args<>, OneWay>  or  Endpoint<"ping:", Args<int64_t>, Returns<>>.
    static_assert(Selector("a:b:reply:").keywords() == 3);
}

TEST(TypedEndpoint, ClientWithAHandWrittenTableIsServed) {
    TypedService s;
    // Replaces whatever table the client has with one spelled out by hand, as a client would that
    // does not share the TestProtocol declaration. Types and nullability have to agree with what
    // the Echo endpoint declares.
    s.client_->setRemoteObjectInterface(Interface::withProtocol(
        "TestProtocol",
        {Method::withReply("echoText:times:reply:", {ArgType::String, ArgType::Integer},
                           {nullable(ArgType::String), ArgType::Error})}));
    std::optional<Array> reply;
    std::atomic<bool> done{false};
    // An error also ends the wait; reply then stays empty and the assertion after the wait fails
    // at once, without running into the timeout.
    s.client_->remoteObjectProxyWithErrorHandler([&](const Error&) { done = true; })
        ->invoke("echoText:times:reply:", {"z", uint64_t(2)}, [&](const Array& values) {
            reply = values;
            done = true;
        });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    ASSERT_TRUE(reply);
    // The handler's empty error slot travels as a null value. The count was sent as an unsigned
    // 64-bit 2 and still fits the endpoint's int32_t, so "z" comes back doubled.
    EXPECT_EQ(*reply, (Array{Value("zz"), Value()}));
}

// The daemon calls its caller back on the same connection, as a user-switch service calls
// its stakeholders.
struct CallbackProtocol {
    static constexpr std::string_view name = "CallbackProtocol";
    using Notify = Endpoint<"willNotify:completionHandler:", Args<Dictionary>, Returns<>>;
    using endpoints = Endpoints<Notify>;
};

TEST(TypedEndpoint, ServiceCallsItsCallerBackOnTheSameConnection) {
    TypedService s;
    // Replace the echo row: answer once the caller has answered the callback.
    Service server = service<TestProtocol>(
        row<TestProtocol::Echo>(
            nullptr, onConnectionQueue(),
            [](const Caller& caller, const std::string& text, int32_t,
               OnceReply<std::optional<std::string>, MaybeError> reply) {
                // Both callbacks below need the one reply, so it moves into shared ownership.
                // Whichever runs first answers; if neither does, releasing the last reference
                // drops the reply, which answers with an error.
                auto shared = std::make_shared<decltype(reply)>(std::move(reply));
                Proxy<CallbackProtocol>(caller.connection)
                    .call<CallbackProtocol::Notify>(
                        Dictionary{{"text", text}},
                        [shared] { (*shared)("called back", std::nullopt); },
                        [shared](const Error& e) { (*shared)(std::nullopt, e); });
            }),
        row<TestProtocol::Drop>(nullptr, onConnectionQueue(), [](const Caller&, auto) {}),
        row<TestProtocol::Twice>(nullptr, onConnectionQueue(), [](const Caller&, auto) {}),
        row<TestProtocol::Where>(nullptr, onConnectionQueue(), [](const Caller&, auto) {}),
        row<TestProtocol::Ping>(nullptr, onConnectionQueue(), [](const Caller&, uint64_t) {}));
    // The client has made no call yet, so its connection is still to be accepted. It goes through
    // this handler and is served by the replacement rows, not by the fixture's own.
    s.listener_->setNewConnectionHandler([server](std::shared_ptr<Connection> c) {
        server.exportOn(*c);
        c->resume();
    });
    auto notified = std::make_shared<std::atomic<int>>(0);
    // The client exports a service on its own connection, so that connection now carries calls
    // both ways. This has to be in place before the Echo call, whose handler calls back at once.
    service<CallbackProtocol>(row<CallbackProtocol::Notify>(
                                  nullptr, onConnectionQueue(),
                                  [notified](const Caller&, const Dictionary& d, OnceReply<> r) {
                                      if (d.at("text") == Value("hi"))
                                          ++*notified;
                                      // This answer completes the callback at the service, which
                                      // only then answers the waiting Echo call with "called
                                      // back".
                                      r();
                                  }))
        .exportOn(*s.client_);
    auto out = s.call<TestProtocol::Echo>(std::string("hi"), int32_t(1));
    ASSERT_TRUE(out->values);
    EXPECT_EQ(std::get<0>(*out->values), "called back");
    EXPECT_EQ(*notified, 1);
}

TEST(OnceReply, RunsOnceAndAnswersWhenDropped) {
    LogCapture log;
    int sent = 0, dropped = 0;
    {
        // The first function sends the answer, the second runs if the reply goes away unanswered.
        // For each reply at most one of them may run.
        OnceReply<int64_t> reply(
            "sel", [&](int64_t) { ++sent; }, [&] { ++dropped; });
        reply(1);
        reply(2);
        // A reply that has been used tests false, so code holding one can tell that it is spent.
        EXPECT_FALSE(reply);
    }
    EXPECT_EQ(sent, 1);
    // Already answered, so leaving the scope does not count as a drop.
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(log.count("sel ran more than once"), 1u);
    {
        OnceReply<int64_t> reply(
            "sel", [&](int64_t) { ++sent; }, [&] { ++dropped; });
        OnceReply<int64_t> moved = std::move(reply);
        // Assigning over an unanswered reply drops it.
        moved = OnceReply<int64_t>("other", [](int64_t) {});
        // Already 1 inside the scope: the drop happens at the assignment and does not wait for the
        // destructors.
        EXPECT_EQ(dropped, 1);
    }
    EXPECT_EQ(sent, 1);
    // Still 1 after the scope: the moved-from reply no longer owns an answer and does not report a
    // second drop, and the reply named "other" has no link to this counter.
    EXPECT_EQ(dropped, 1);
}

} // namespace
} // namespace tubetest

#pragma once

#include "platform/foundation/Error.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/ProgressEndpoint.h"
#include "platform/tube/ProgressFollower.h"
#include "platform/tube/Protocol.h"
#include "platform/tube/RemoteObjectProxy.h"

#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace platform::tube {

template <class E> struct ClientCall;

template <Selector S, class... A, class... R>
struct ClientCall<Endpoint<S, Args<A...>, Returns<R...>>> {
    using E = Endpoint<S, Args<A...>, Returns<R...>>;
    using ReplyHandler = std::function<void(R...)>;
    using ErrorHandler = std::function<void(const Error&)>;

    static void call(const std::shared_ptr<Connection>& connection, const A&... args,
                     ReplyHandler reply, ErrorHandler error) {
        RemoteObjectProxy::ReplyHandler raw;
        if (reply)
            raw = [reply = std::move(reply)](const Array& values) {
                std::apply(reply, ReplyTraits<Returns<R...>>::decode(values));
            };
        RemoteObjectProxy(connection, std::move(error))
            .invoke(std::string(E::selector), E::encodeArguments(args...), std::move(raw));
    }

    using Values = std::tuple<std::decay_t<R>...>;
    static Result<Values> callSync(const std::shared_ptr<Connection>& connection,
                                   const A&... args) {
        auto values = connection->invokeSync(std::string(E::selector), E::encodeArguments(args...));
        if (!values.ok())
            return values.error();
        return Values(ReplyTraits<Returns<R...>>::decode(std::move(*values)));
    }
};

template <Selector S, class... A> struct ClientCall<Endpoint<S, Args<A...>, OneWay>> {
    using E = Endpoint<S, Args<A...>, OneWay>;
    using ErrorHandler = std::function<void(const Error&)>;

    static void call(const std::shared_ptr<Connection>& connection, const A&... args,
                     ErrorHandler error = {}) {
        RemoteObjectProxy(connection, std::move(error))
            .invoke(std::string(E::selector), E::encodeArguments(args...));
    }
};

// Calls a protocol's endpoints on a connection, from the protocol half alone:
//   tube::Proxy<KeybagProtocol> keybag(connection);
//   keybag.call<KeybagProtocol::GetBlob>(
//       [](std::optional<Data> blob, tube::MaybeError error) { ... },
//       [](const Error& failed) { ... });
// Arguments come first, in selector order; then the reply handler (for an endpoint with a
// reply) and the error handler. Both run on the connection's queue, and exactly one of them
// runs: the error handler when the call could not complete (interrupted, invalid, refused,
// a reply dropped or of the wrong types).
template <class P> class Proxy {
public:
    // Makes the protocol the connection's remote object interface, unless the connection
    // has one already (a connection speaks one remote protocol; calls of endpoints it does not
    // declare fail through the error handler).
    explicit Proxy(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {
        if (!connection_->remoteObjectInterface())
            connection_->setRemoteObjectInterface(interfaceOf<P>());
    }

    template <class E, class... T> void call(T&&... arguments) const {
        static_assert(P::endpoints::template contains<E>, "the endpoint is not in this protocol");
        ClientCall<E>::call(connection_, std::forward<T>(arguments)...);
    }

    // The same, waited for on this thread: the reply values, or why the call did not complete.
    // The calling thread reads the answer itself (see Connection::invokeSync), so the reply is
    // not ordered after what the connection's queue has still to run.
    template <class E, class... T> auto callSync(T&&... arguments) const {
        static_assert(P::endpoints::template contains<E>, "the endpoint is not in this protocol");
        return ClientCall<E>::callSync(connection_, std::forward<T>(arguments)...);
    }

    // A progress endpoint's call (see ProgressEndpoint.h): the same arguments and handlers
    // but the token, and a proxy progress that follows the service's.
    template <class E, class... T>
    std::shared_ptr<JXProgress> callWithProgress(T&&... arguments) const {
        static_assert(P::endpoints::template contains<E>, "the endpoint is not in this protocol");
        static_assert(P::endpoints::template contains<ProgressUpdate> &&
                          P::endpoints::template contains<ProgressCancel>,
                      "a protocol with progress endpoints lists ProgressUpdate and ProgressCancel");
        int64_t token = ProgressFollower::nextToken();
        ClientCall<E>::call(connection_, token, std::forward<T>(arguments)...);
        return ProgressFollower::follow(connection_, token);
    }

    const std::shared_ptr<Connection>& connection() const { return connection_; }

private:
    std::shared_ptr<Connection> connection_;
};

} // namespace platform::tube

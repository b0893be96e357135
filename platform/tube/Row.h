#pragma once

#include "platform/tube/Caller.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/OnceReply.h"
#include "platform/tube/ReplyCallback.h"
#include "platform/tube/RunOn.h"

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace platform::tube {

// What a row becomes inside a service: untyped, run on the connection's queue after the
// interface check and the entitlement gate.
struct ServiceEntry {
    std::string selector;
    const char* entitlement = nullptr; // null: none checked
    std::function<void(Caller caller, const Array& arguments, ReplyCallback reply)> serve;
    std::function<std::optional<Array>(const Error&)> withError;
};

template <class E> struct RowTypes;
template <Selector S, class... A, class... R> struct RowTypes<Endpoint<S, Args<A...>, Returns<R...>>> {
    using Reply = OnceReply<R...>;
    using Handler = std::function<void(const Caller&, A..., Reply)>;
};
template <Selector S, class... A> struct RowTypes<Endpoint<S, Args<A...>, OneWay>> {
    using Handler = std::function<void(const Caller&, A...)>;
};

// One endpoint served: the entitlement asked of the caller (null: none), where its handler
// runs, and the handler. The handler takes the caller, the typed arguments and (unless the
// endpoint is one-way) a OnceReply it must answer exactly once.
template <class E> class Row {
public:
    using Endpoint = E;
    using Handler = typename RowTypes<E>::Handler;

    Row(const char* entitlement, RunOn where, Handler handler)
        : entitlement_(entitlement), where_(std::move(where)), handler_(std::move(handler)) {}

    ServiceEntry entry() const {
        return ServiceEntry{std::string(E::selector), entitlement_, serve(where_, handler_),
                            &ReplyTraits<typename E::Answer>::withError};
    }

private:
    static auto serve(RunOn where, Handler handler) {
        return [where = std::move(where), handler = std::move(handler)](
                   Caller caller, const Array& arguments, ReplyCallback raw) {
            auto args = E::decodeArguments(arguments);
            if constexpr (E::hasReply) {
                auto reply = RowTypes<E>::Reply::wire(std::move(raw), std::string(E::selector));
                where.run([handler, caller = std::move(caller), args = std::move(args),
                           reply = std::move(reply)]() mutable {
                    std::apply([&](auto&... a) { handler(caller, std::move(a)..., std::move(reply)); },
                               args);
                });
            } else {
                where.run([handler, caller = std::move(caller), args = std::move(args)]() mutable {
                    std::apply([&](auto&... a) { handler(caller, std::move(a)...); }, args);
                });
            }
        };
    }

    const char* entitlement_;
    RunOn where_;
    Handler handler_;
};

// tube::row<KeybagProtocol::GetBlob>(kDeviceEntitlement, queues.passcode, handler)
template <class E, class F> Row<E> row(const char* entitlement, RunOn where, F handler) {
    return Row<E>(entitlement, std::move(where), typename Row<E>::Handler(std::move(handler)));
}

} // namespace platform::tube

#pragma once

#include "keybag/front/LVLog.h"
#include "keybag/service/LVCallSecrets.h"
#include "keybag/service/LVOperation.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "platform/tube/Row.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// How a row of the keybag service serves its operation: the caller with the daemon's
// environment, each secret (handle and length) read into a page and handed over as one
// LVSecret, and the start and end lines of the user-session operations 22 to 27.
namespace lockvaultd {

// The user-session operations log their start and end, and answer unreadable secrets with
// codes of their own.
constexpr bool lv_tube_logs_start_and_end(std::string_view selector) {
    using P = LVTUBEProtocol;
    for (std::string_view s : {P::LoadUserSession::selector, P::UnloadUserSession::selector,
                               P::CreateUserSession::selector, P::MigrateUserSession::selector,
                               P::RemoveUserSession::selector, P::ListAllUserSessionIDs::selector})
        if (s == selector)
            return true;
    return false;
}

// The name an operation logs under: the selector's first keyword.
constexpr std::string_view lv_tube_operation_name(std::string_view selector) {
    return selector.substr(0, selector.find(':'));
}

namespace lvrow {

template <class T> inline constexpr bool isHandle = std::is_same_v<T, LVSecretHandle>;

// The handles and lengths the call sent, in selector order.
template <class Tuple> std::vector<LVCallSecrets::Announced> announced(const Tuple& args) {
    std::vector<LVCallSecrets::Announced> out;
    auto visit = [&]<size_t I>(std::integral_constant<size_t, I>) {
        if constexpr (isHandle<std::tuple_element_t<I, Tuple>>) {
            static_assert(std::is_same_v<std::tuple_element_t<I + 1, Tuple>, LVSecretSize>,
                          "a secret's handle is followed by its length");
            const auto& handle = std::get<I>(args).fd;
            out.push_back({handle ? handle->get() : -1, std::get<I + 1>(args).value});
        }
    };
    [&]<size_t... I>(std::index_sequence<I...>) {
        (visit(std::integral_constant<size_t, I>()), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Tuple>>());
    return out;
}

// The arguments with each handle and length replaced by the secret read from them.
template <size_t I = 0, size_t Secret = 0, class Tuple>
auto withSecrets(Tuple& args, const LVCallSecrets& secrets) {
    if constexpr (I == std::tuple_size_v<Tuple>) {
        return std::tuple<>();
    } else if constexpr (isHandle<std::tuple_element_t<I, Tuple>>) {
        return std::tuple_cat(std::tuple<LVSecret>(secrets.secret(Secret)),
                              withSecrets<I + 2, Secret + 1>(args, secrets));
    } else {
        using T = std::tuple_element_t<I, Tuple>;
        return std::tuple_cat(std::tuple<T>(std::move(std::get<I>(args))),
                              withSecrets<I + 1, Secret>(args, secrets));
    }
}

// A reply value at its default, or the error in the error slot.
template <class T> T orError(int code) {
    if constexpr (std::is_same_v<T, platform::tube::MaybeError>)
        return lv_error(code);
    else
        return T{};
}

template <class E> struct Maker;

template <platform::tube::Selector S, class... A, class... R>
struct Maker<
    platform::tube::Endpoint<S, platform::tube::Args<A...>, platform::tube::Returns<R...>>> {
    using E =
        platform::tube::Endpoint<S, platform::tube::Args<A...>, platform::tube::Returns<R...>>;
    using Reply = platform::tube::OnceReply<R...>;
    static constexpr bool logs = lv_tube_logs_start_and_end(E::selector);
    static constexpr bool hasSecrets = (isHandle<A> || ...);

    template <class F>
    static platform::tube::Row<E> make(const LVEnvironment* env, const char* entitlement,
                                       platform::tube::RunOn where, F work) {
        return platform::tube::row<E>(
            entitlement, std::move(where),
            [env, work](const platform::tube::Caller& caller, A... a, Reply reply) {
                serve(env, work, caller, std::tuple<A...>(std::move(a)...), std::move(reply));
            });
    }

    template <class F>
    static void serve(const LVEnvironment* env, F work, const platform::tube::Caller& caller,
                      std::tuple<A...> args, Reply reply) {
        const std::string name(lv_tube_operation_name(E::selector));
        if (logs)
            lockvaultd_log(name.c_str(), "Start");
        LVCaller who;
        static_cast<platform::tube::Caller&>(who) = caller;
        who.environment = env;
        auto secrets = std::make_shared<LVCallSecrets>();
        if constexpr (hasSecrets) {
            auto codes = logs ? LVCallSecrets::Codes::Session : LVCallSecrets::Codes::Plain;
            if (int code = secrets->read(name, codes, announced(args))) {
                if (logs)
                    lockvaultd_log(name.c_str(), "End");
                reply(orError<R>(code)...);
                return;
            }
        }
        auto stripped = withSecrets(args, *secrets);
        if constexpr (!logs && !hasSecrets) {
            std::apply([&](auto&... s) { work(who, std::move(s)..., std::move(reply)); }, stripped);
        } else {
            // The page is zeroed before the answer goes out.
            Reply answer(std::string(E::selector),
                         [reply = std::move(reply), secrets, name](R... values) mutable {
                             secrets->release();
                             if (logs)
                                 lockvaultd_log(name.c_str(), "End");
                             reply(std::move(values)...);
                         });
            std::apply([&](auto&... s) { work(who, std::move(s)..., std::move(answer)); },
                       stripped);
        }
    }
};

} // namespace lvrow

// tube::row for the keybag service: `work` takes the LVCaller, the typed arguments (a secret
// as one LVSecret) and the reply.
template <class E, class F>
platform::tube::Row<E> lv_tube_row(const LVEnvironment* env, const char* entitlement,
                                   platform::tube::RunOn where, F work) {
    return lvrow::Maker<E>::make(env, entitlement, std::move(where), std::move(work));
}

} // namespace lockvaultd

#pragma once

#include "platform/tube/Endpoint.h"
#include "platform/tube/Interface.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::tube {

// The endpoints of a protocol, listed once:
//   struct KeybagProtocol {
//       static constexpr std::string_view name = "LVTUBEProtocol";
//       using GetBlob = tube::Endpoint<...>;
//       using endpoints = tube::Endpoints<GetBlob, ...>;
//   };
template <class... E> struct Endpoints {
    static constexpr size_t size = sizeof...(E);
    template <class X> static constexpr bool contains = (std::is_same_v<X, E> || ...);

    static constexpr bool selectorsDistinct() {
        std::array<std::string_view, sizeof...(E)> s{E::selector...};
        for (size_t i = 0; i < s.size(); ++i)
            for (size_t j = i + 1; j < s.size(); ++j)
                if (s[i] == s[j])
                    return false;
        return true;
    }
    static_assert(selectorsDistinct(), "a selector appears twice in the protocol");

    static std::vector<Method> methods() { return {methodOf<E>()...}; }
};

// The wire interface of a protocol, built once from its endpoints. Both ends use it, so old
// peers that built the same table by hand interoperate.
template <class P> std::shared_ptr<const Interface> interfaceOf() {
    static const auto* interface = new std::shared_ptr<const Interface>(
        Interface::withProtocol(std::string(P::name), P::endpoints::methods()));
    return *interface;
}

} // namespace platform::tube

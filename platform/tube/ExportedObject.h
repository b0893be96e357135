#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/ReplyCallback.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::tube {

// What serves an exported interface: a handler per selector. The engine has checked the
// arguments against the interface before a handler runs, so handlers read them typed
// (arguments[0].asString() ...). Handlers run on the connection's queue, with
// Connection::current() set.
class ExportedObject {
public:
    using Handler = std::function<void(const Array& arguments, ReplyCallback reply)>;

    explicit ExportedObject(std::map<std::string, Handler> handlers)
        : handlers_(std::move(handlers)) {}

    // The methods of `object`, by selector; the exported object keeps `object` alive.
    template <class T>
    using MemberHandler = void (T::*)(const Array& arguments, ReplyCallback reply);
    template <class T>
    static std::shared_ptr<ExportedObject>
    forObject(std::shared_ptr<T> object,
              std::vector<std::pair<std::string, MemberHandler<T>>> methods) {
        std::map<std::string, Handler> handlers;
        for (auto& [selector, member] : methods)
            handlers[selector] = [object, member = member](const Array& a, ReplyCallback r) {
                ((*object).*member)(a, std::move(r));
            };
        return std::make_shared<ExportedObject>(std::move(handlers));
    }

    const Handler* find(const std::string& selector) const {
        auto it = handlers_.find(selector);
        return it == handlers_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Handler> handlers_;
};

} // namespace platform::tube

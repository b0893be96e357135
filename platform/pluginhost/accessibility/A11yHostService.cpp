#include "platform/pluginhost/accessibility/A11yHostService.h"

#include "platform/a11y/WURuntime.h"
#include "platform/pluginhost/HostControl.h"
#include "platform/pluginhost/accessibility/A11yHostProtocol.h"
#include "platform/pluginhost/accessibility/BulletinViewClasses.h"

#include <map>

namespace platform::pluginhost::accessibility {

using namespace platform::a11y;
using P = A11yHostProtocol;

namespace {

constexpr const char* kDomain = "A11yHostErrorDomain";

Error notThere(const std::string& what) {
    return Error::withDescription(kDomain, 1, what);
}

// The views made so far, by number; used on the service's one queue only.
struct Views {
    std::map<int64_t, WUObjectRef> byId;
    int64_t next = 1;

    WUObjectRef find(int64_t id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
};

std::optional<Array> elementsOf(WUObject& view) {
    if (!view.respondsToSelector("accessibilityElements"))
        return std::nullopt;
    auto list = view.send("accessibilityElements");
    Array out;
    for (const auto& e : list ? list->items() : std::vector<WUObjectRef>{})
        out.push_back(BulletinViewClasses::describeElement(e));
    return out;
}

Error renameError(const std::string& member, const std::string& className) {
    return notThere("no member or method " + member + " of " + className);
}

} // namespace

tube::Service A11yHostService::make(WUAccessibilityBundle& bundle,
                                    std::shared_ptr<dispatch::Queue> queue) {
    const char* need = kPluginHostControlEntitlement;
    auto views = std::make_shared<Views>();
    auto* b = &bundle;
    return tube::service<P>(
        tube::row<P::RenameMember>(need, queue,
                                   [](const tube::Caller&, std::string member,
                                      std::string className, std::string to, auto reply) {
                                       auto cls = WURuntime::shared().classNamed(className);
                                       bool renamed = cls && (cls->renameIvar(member, to) ||
                                                              cls->renameMethod(member, to));
                                       reply(renamed ? tube::MaybeError()
                                                     : renameError(member, className));
                                   }),
        tube::row<P::Initialize>(need, queue,
                                 [b](const tube::Caller&, auto reply) {
                                     b->accessibilityInitializeBundle();
                                     Array out;
                                     auto cls = WURuntime::shared().classNamed(
                                         BulletinViewClasses::kViewClass);
                                     for (const auto& c : cls->categories())
                                         out.push_back(c);
                                     reply(out);
                                 }),
        tube::row<P::MakeView>(need, queue,
                               [views](const tube::Caller&, Dictionary content, auto reply) {
                                   int64_t id = views->next++;
                                   views->byId[id] = BulletinViewClasses::makeView(content);
                                   reply(id);
                               }),
        tube::row<P::SetContent>(
            need, queue,
            [views](const tube::Caller&, Dictionary content, int64_t id, auto reply) {
                auto view = views->find(id);
                if (!view || !BulletinViewClasses::setContent(view, content))
                    return reply(notThere("no view " + std::to_string(id)));
                reply(std::nullopt);
            }),
        tube::row<P::Layout>(need, queue,
                             [views](const tube::Caller&, int64_t id, auto reply) {
                                 auto view = views->find(id);
                                 if (!view)
                                     return reply(notThere("no view " + std::to_string(id)));
                                 view->send("layoutSubviews");
                                 reply(std::nullopt);
                             }),
        tube::row<P::Elements>(need, queue, [views](const tube::Caller&, int64_t id, auto reply) {
            auto view = views->find(id);
            if (!view)
                return reply(std::nullopt, notThere("no view " + std::to_string(id)));
            reply(elementsOf(*view), std::nullopt);
        }));
}

} // namespace platform::pluginhost::accessibility

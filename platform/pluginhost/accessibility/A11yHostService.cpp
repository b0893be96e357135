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
class Views {
public:
    explicit Views(std::shared_ptr<dispatch::Queue> queue) : queue_(std::move(queue)) {}

    int64_t add(WUObjectRef view) {
        dispatch::assertOnQueue(queue_);
        byId_[next_] = std::move(view);
        return next_++;
    }
    WUObjectRef find(int64_t id) const {
        dispatch::assertOnQueue(queue_);
        auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : it->second;
    }

private:
    std::shared_ptr<dispatch::Queue> queue_;
    std::map<int64_t, WUObjectRef> byId_;
    int64_t next_ = 1;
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
    auto views = std::make_shared<Views>(queue);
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
                                   reply(views->add(BulletinViewClasses::makeView(content)));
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

#include "platform/pluginhost/assistant/AssistantHostService.h"

#include "platform/foundation/PropertyList.h"
#include "platform/nowplaying/RCScriptablePlayer.h"
#include "platform/nowplaying/RemotecueFunctions.h"
#include "platform/pluginhost/HostControl.h"
#include "platform/pluginhost/assistant/AssistantHostProtocol.h"

namespace platform::pluginhost::assistant {

using namespace platform::assistant;
using namespace platform::nowplaying;
using P = AssistantHostProtocol;

namespace {

constexpr const char* kDomain = "AssistantHostErrorDomain";

Dictionary describe(const RCScriptablePlayer::SentCommand& sent) {
    Dictionary d{{"command", int64_t(sent.command)}, {"options", sent.options}};
    const Data* data = get<Data>(sent.options, kRCRemotecueOptionLanguageOptionData);
    auto plist = data ? readBinaryPropertyList(*data) : Result<Value>(Value());
    if (data && plist && plist->isDictionary())
        if (auto option = RCLanguageOptionFromDictionary(plist->asDictionary()))
            d["languageOption"] = RCLanguageOptionDictionary(*option);
    return d;
}

using PerformReply = tube::OnceReply<std::optional<Dictionary>, tube::MaybeError>;

void perform(OVCommandBundle& bundle, const std::string& className, Dictionary properties,
             PerformReply reply) {
    std::shared_ptr<OVServiceCommand> command = bundle.makeCommand(className);
    if (!command)
        return reply(std::nullopt, Error::withDescription(kDomain, 1, "no class " + className));
    command->setProperties(std::move(properties));
    auto held = std::make_shared<PerformReply>(std::move(reply));
    // The command lives until it answers.
    command->performWithCompletion([held, command](Dictionary result) {
        if (*held)
            (*held)(std::move(result), std::nullopt);
    });
}

} // namespace

tube::Service AssistantHostService::make(OVCommandBundle& bundle,
                                         std::shared_ptr<dispatch::Queue> queue) {
    const char* need = kPluginHostControlEntitlement;
    auto* b = &bundle;
    return tube::service<P>(
        tube::row<P::ScriptPlayer>(need, queue,
                                   [](const tube::Caller&, Dictionary script, auto reply) {
                                       if (RCScriptablePlayer::shared().script(script))
                                           return reply(std::nullopt);
                                       reply(Error::withDescription(kDomain, 2, "not a script"));
                                   }),
        tube::row<P::SentCommands>(need, queue,
                                   [](const tube::Caller&, auto reply) {
                                       Array out;
                                       for (const auto& s :
                                            RCScriptablePlayer::shared().sentCommands())
                                           out.push_back(describe(s));
                                       reply(out);
                                   }),
        tube::row<P::CommandClasses>(need, queue,
                                     [b](const tube::Caller&, auto reply) {
                                         Array out;
                                         for (const auto& name : b->commandClassNames())
                                             out.push_back(name);
                                         reply(out);
                                     }),
        tube::row<P::Perform>(need, queue,
                              [b](const tube::Caller&, std::string className, Dictionary properties,
                                  PerformReply reply) {
                                  perform(*b, className, std::move(properties), std::move(reply));
                              }));
}

} // namespace platform::pluginhost::assistant

#include "platform/nowplaying/RemotecueFunctions.h"

#include "platform/foundation/PropertyList.h"
#include "platform/nowplaying/RCScriptablePlayer.h"

namespace platform::nowplaying {

void RCRemotecueCopySupportedCommands(
    const std::shared_ptr<dispatch::Queue>& queue,
    std::function<void(std::vector<RCSupportedCommand>)> completion) {
    std::vector<RCSupportedCommand> out;
    for (uint32_t c : RCScriptablePlayer::shared().supportedCommands())
        out.push_back({c});
    queue->async([completion = std::move(completion), out = std::move(out)] { completion(out); });
}

void RCRemotecueSendCommandWithReply(uint32_t command, const Dictionary& options,
                                     const std::shared_ptr<dispatch::Queue>& queue,
                                     std::function<void(std::vector<int64_t>)> reply) {
    auto statuses = RCScriptablePlayer::shared().receive(command, options);
    queue->async([reply = std::move(reply), statuses = std::move(statuses)] { reply(statuses); });
}

RCLanguageOptionRef RCLanguageOptionCreate(const void*, uint8_t type,
                                           const std::optional<std::string>& languageTag,
                                           const std::vector<std::string>& characteristics,
                                           const std::optional<std::string>& displayName,
                                           const std::optional<std::string>& identifier) {
    return std::make_shared<const RCLanguageOption>(
        RCLanguageOption{type, languageTag, characteristics, displayName, identifier});
}

Dictionary RCLanguageOptionDictionary(const RCLanguageOption& option) {
    Dictionary d{{"type", int64_t(option.type)}};
    Array characteristics;
    for (const auto& c : option.characteristics)
        characteristics.push_back(c);
    if (!characteristics.empty())
        d["characteristics"] = std::move(characteristics);
    if (option.languageTag)
        d["languageTag"] = *option.languageTag;
    if (option.displayName)
        d["displayName"] = *option.displayName;
    if (option.identifier)
        d["identifier"] = *option.identifier;
    return d;
}

RCLanguageOptionRef RCLanguageOptionFromDictionary(const Dictionary& d) {
    auto type = get<int64_t>(d, "type");
    if (!type || *type < 0 || *type > 255)
        return nullptr;
    RCLanguageOption option;
    option.type = uint8_t(*type);
    for (const char* key : {"languageTag", "displayName", "identifier"})
        if (d.contains(key) && !get<std::string>(d, key))
            return nullptr;
    if (auto tag = get<std::string>(d, "languageTag"))
        option.languageTag = *tag;
    if (auto name = get<std::string>(d, "displayName"))
        option.displayName = *name;
    if (auto id = get<std::string>(d, "identifier"))
        option.identifier = *id;
    return std::make_shared<const RCLanguageOption>(std::move(option));
}

std::optional<Data>
RCLanguageOptionCreateExternalRepresentation(const RCLanguageOptionRef& option) {
    if (!option || RCScriptablePlayer::shared().representationFails())
        return std::nullopt;
    auto bytes = writeBinaryPropertyList(Value(RCLanguageOptionDictionary(*option)));
    return bytes ? std::optional<Data>(std::move(*bytes)) : std::nullopt;
}

void RCRemotecueGetNowPlayingInfo(
    const std::shared_ptr<dispatch::Queue>& queue,
    std::function<void(std::optional<Dictionary>, std::optional<Error>)> completion) {
    auto& player = RCScriptablePlayer::shared();
    auto info = player.info();
    std::optional<Error> error;
    if (!info)
        error = Error::withDescription(kRCRemotecueFrameworkErrorDomain, player.infoErrorCode(),
                                       "no now-playing information");
    queue->async([completion = std::move(completion), info = std::move(info),
                  error = std::move(error)] { completion(info, error); });
}

} // namespace platform::nowplaying

#pragma once

// The now-playing remote: what the playing app supports, commands sent to it with their
// statuses back, and its language options. Answers come on the queue given, never inside the
// call. The far end is the process's scriptable player (RCScriptablePlayer).

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/nowplaying/RCLanguageOption.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::nowplaying {

inline constexpr const char* kRCRemotecueFrameworkErrorDomain = "kRCRemotecueFrameworkErrorDomain";
// The now-playing information's error when nothing plays.
inline constexpr int64_t kRCRemotecueErrorNothingPlaying = 27;
// The options key of a command's language option, in its external form.
inline constexpr const char* kRCRemotecueOptionLanguageOptionData =
    "kRCRemotecueOptionLanguageOptionData";
// Commands about language options.
inline constexpr uint32_t kRCRemotecueCommandEnableLanguageOption = 27;
inline constexpr uint32_t kRCRemotecueCommandDisableLanguageOption = 28;

struct RCSupportedCommand {
    uint32_t command;
};

void RCRemotecueCopySupportedCommands(
    const std::shared_ptr<dispatch::Queue>& queue,
    std::function<void(std::vector<RCSupportedCommand>)> completion);
// The reply is the player's list of status numbers for the command.
void RCRemotecueSendCommandWithReply(uint32_t command, const Dictionary& options,
                                     const std::shared_ptr<dispatch::Queue>& queue,
                                     std::function<void(std::vector<int64_t>)> reply);

// `allocator` is unused (callers pass none).
RCLanguageOptionRef RCLanguageOptionCreate(const void* allocator, uint8_t type,
                                           const std::optional<std::string>& languageTag,
                                           const std::vector<std::string>& characteristics,
                                           const std::optional<std::string>& displayName,
                                           const std::optional<std::string>& identifier);
// The option as the player takes it in a command's options; none when it cannot be put so.
std::optional<Data> RCLanguageOptionCreateExternalRepresentation(const RCLanguageOptionRef& option);
// The option as a dictionary ({"type", "identifier", "displayName", "languageTag",
// "characteristics"}, the absent ones left out), and back: none for one of another shape.
Dictionary RCLanguageOptionDictionary(const RCLanguageOption& option);
RCLanguageOptionRef RCLanguageOptionFromDictionary(const Dictionary& d);

// The now-playing information: the scripted dictionary, or the error of the remote's domain
// (code 27 when nothing plays).
void RCRemotecueGetNowPlayingInfo(
    const std::shared_ptr<dispatch::Queue>& queue,
    std::function<void(std::optional<Dictionary>, std::optional<Error>)> completion);

} // namespace platform::nowplaying
